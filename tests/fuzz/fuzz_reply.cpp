// A scripted device on a real pseudo-terminal answers a whole write (the identity, key blocks, the
// finish) with random replies: random bytes in random pieces at random gaps, CR LF anywhere or nowhere,
// babble that never ends a line, bytes sent before the port opens, a hang-up. Every exchange runs through
// TTorvikDvc's own reply loop; each must end within its bound with a bounded, simplified reply, and the
// device must receive exactly the lines that were sent.
#include "TFuzzChecks.h"
#include "TPtyDevice.h"
#include "core/device/TReplyCollector.h"
#include "core/device/TTorvikDvc.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace {

// The input, read from its start; zeros once it is used up.
class TScript
{
public:
    TScript(const uint8_t *Data, size_t Size) : Data(Data), Size(Size) {}
    uint8_t Byte() { return At < Size ? Data[At++] : 0; }
    QByteArray Bytes(int Count)
    {
        const int n = int(qMin<size_t>(size_t(Count), Size - qMin(At, Size)));
        const QByteArray bytes(reinterpret_cast<const char *>(Data + At), n);
        At += size_t(n);
        return bytes;
    }

    // A reply: up to four pieces a few milliseconds apart, CR LF in any of them. Most replies end their
    // line; one in eight is silence or never ends it, which costs the exchange its whole idle wait.
    TPtyDevice::TReply Reply()
    {
        TPtyDevice::TReply reply;
        const uint8_t shape = Byte();
        const bool odd = (shape & 0x1C) == 0x1C;
        const int pieces = odd && (shape & 0x01) ? 0 : 1 + (shape & 0x03);
        reply.GapMs = shape >> 5;
        for (int i = 0; i < pieces; ++i) {
            const uint8_t piece = Byte();
            QByteArray bytes = Bytes(piece % 48);
            if (piece & 0x40)
                bytes = "#OK" + bytes;
            if ((piece & 0x80) || (i == pieces - 1 && !odd))
                bytes += "\r\n";
            reply.Pieces << bytes;
        }
        return reply;
    }

private:
    const uint8_t *Data;
    size_t Size;
    size_t At = 0;
};

void CheckReplyText(const QString &Reply)
{
    FuzzRequire(Reply.size() <= TReplyCollector::MaxReplyChars, "reply length bound");
    FuzzRequire(Reply == Reply.simplified(), "reply simplified");
}

// What a key block's exchange may give: acknowledged, a refusal naming the reply, or no device.
void CheckBlockResult(const QString &Result)
{
    FuzzRequire(Result.isEmpty() || Result == QStringLiteral("Торвик не найден") ||
                    (Result.startsWith(QStringLiteral("Ошибка ")) &&
                     Result.endsWith(QStringLiteral(" при записи в Торвик"))),
                "block result");
    FuzzRequire(Result.size() <= TTorvikDvc::MaxShownReply + 40, "message length bound");
}

// One exchange ends within its bound: the whole exchange, plus the last wait and a loaded machine.
void CheckDuration(const QElapsedTimer &Timer)
{
    FuzzRequire(Timer.elapsed() < TTorvikDvc::MaxExchangeMs + 2000, "exchange time bound");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    static int argc = 1;
    static char name[] = "fuzz_reply";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);

    TScript script(Data, Size);
    const uint8_t flags = script.Byte();
    const int blocks = 1 + flags % 2;
    TPtyDevice device;
    if (flags & 0x04)
        device.SendRaw(script.Bytes(script.Byte() % 32)); // before the port opens: cleared on opening
    device.SetIdentity(flags & 0x08 ? TPtyDevice::TReply::Line("#Torvik 1.0") : script.Reply());
    QList<TPtyDevice::TReply> replies;
    for (int i = 0; i < blocks; ++i)
        replies << script.Reply();
    device.SetBlockReplies(replies);
    device.SetFinishReply(script.Reply());
    if ((flags & 0x30) == 0x30) // babble lasts until the reply's length bound: a second an exchange
        device.BabbleAfterBlock(1 + (flags >> 6) % blocks, script.Bytes(1 + script.Byte() % 16), 2);
    if (flags & 0x80)
        device.HangUpAtBlock(blocks);

    TTorvikDvc dvc;
    const QString port = device.PortName();
    dvc.SetPortSource([port] { return QStringList{port}; });
    QList<QByteArray> sent;
    QElapsedTimer timer;
    timer.start();
    const bool found = dvc.Connect();
    CheckDuration(timer);
    sent << "#V";
    FuzzRequire(found == dvc.IsOpen(), "found means open");
    FuzzRequire(found == TReplyCollector::IsIdentity(dvc.IdentityReply()), "found on an identity");
    FuzzRequire(found || dvc.IdentityReply().isEmpty(), "no identity without a device");
    CheckReplyText(dvc.IdentityReply());
    if (found) {
        // A port lost on the way (the hang-up) ends the write, as a failed block does.
        for (int block = 1; block <= blocks && dvc.IsOpen(); ++block) {
            const QString hex = QStringLiteral("01%1").arg(block, 30, 16, QLatin1Char('0'));
            const bool last = block == blocks;
            timer.restart();
            const QString result = dvc.WriteKeyBlock(uint(block), hex, last);
            CheckDuration(timer);
            CheckBlockResult(result);
            sent << QStringLiteral("#K %1 %2 %3").arg(last ? 'Y' : 'W').arg(block).arg(hex).toLatin1();
            if (!result.isEmpty())
                break;
        }
        if (dvc.IsOpen()) {
            timer.restart();
            dvc.FinishKeyWrite();
            CheckDuration(timer);
            sent << "#S";
        }
    }
    dvc.Close();
    // The device may not have seen the last line yet, but every line it saw is one that was sent.
    const QList<QByteArray> received = device.Lines();
    FuzzRequire(received.size() <= sent.size(), "no line the program did not send");
    for (int i = 0; i < received.size(); ++i)
        FuzzRequire(received[i] == sent[i], "lines received as sent");
    return 0;
}
