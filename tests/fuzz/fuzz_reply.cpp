// Random reply bytes, cut into random pieces, through the same reply handling as every exchange.
#include "TFuzzChecks.h"
#include "core/device/TReplyCollector.h"
#include "core/device/TTorvikDvc.h"

// Each run takes a fresh collector, feeds it pieces until it reports the reply complete or the
// input ends, and then checks the simplified text and the message made from it. The final
// IsIdentity call only has to return.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    TReplyCollector collector;
    size_t at = 0;
    bool done = false;
    while (at < Size && !done) {
        // Length byte 65 gives 1 + 65 % 64 = 2 bytes; a lone last byte gives 0.
        const size_t piece = qMin<size_t>(1 + Data[at] % 64, Size - at - 1);
        done = collector.Add(QByteArray(reinterpret_cast<const char *>(Data + at + 1), int(piece)));
        at += 1 + piece;
    }
    const QString reply = collector.Simplified();
    FuzzRequire(reply.size() <= TReplyCollector::MaxReplyChars, "reply length bound");
    FuzzRequire(reply == reply.simplified(), "reply simplified");
    const QString result = TTorvikDvc::BlockResult(reply);
    FuzzRequire(result.isEmpty() == reply.startsWith(QLatin1String("#OK")), "acknowledged exactly on #OK");
    FuzzRequire(result.size() <= TTorvikDvc::MaxShownReply + 40, "message length bound");
    TReplyCollector::IsIdentity(reply);
    return 0;
}
