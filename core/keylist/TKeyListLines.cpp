/*
 * Splits a device's bytes into lines through one buffer that Fill loads again once it is used up.
 * Next gathers a line across as many chunks as it spans, keeps its start, and lets Finish settle
 * the line end. After the end of the data the device is not read again.
 */
#include "core/keylist/TKeyListLines.h"

#include <QIODevice>
#include <cstring>

namespace {

const int ChunkBytes = 64 * 1024;

} // namespace

TKeyListLines::TKeyListLines(QIODevice &In, int KeptBytes)
    : In(In), KeptBytes(KeptBytes), Buffer(ChunkBytes, Qt::Uninitialized)
{
}

bool TKeyListLines::Fill()
{
    const qint64 got = In.read(Buffer.data(), Buffer.size());
    From = 0;
    Size = int(qMax<qint64>(got, 0));
    AtEnd = got <= 0;
    return got >= 0;
}

TKeyListLines::TStep TKeyListLines::Next(TLine &Line)
{
    Line.Text.resize(0); // keeps its room for the next line
    Line.Cut = false;
    Last = 0;
    for (;;) {
        if (From == Size && !AtEnd && !Fill())
            return ReadFailed;
        if (From == Size)
            return Line.Text.isEmpty() && !Line.Cut ? End : Finish(Line, false);
        const char *const from = Buffer.constData() + From;
        const char *lf = static_cast<const char *>(std::memchr(from, '\n', size_t(Size - From)));
        const int piece = int((lf ? lf : Buffer.constData() + Size) - from);
        // What is past the room is skipped, not kept: From still moves over the whole piece.
        const int room = KeptBytes - Line.Text.size();
        Line.Text.append(from, qMin(room, piece));
        Line.Cut = Line.Cut || piece > room;
        // Kept apart from Text, which may be cut before the CR. An empty piece leaves it alone, so
        // a CR that ends one chunk still pairs with an LF that starts the next.
        Last = piece > 0 ? from[piece - 1] : Last;
        From += piece;
        if (lf) {
            ++From;
            return Finish(Line, true);
        }
    }
}

TKeyListLines::TStep TKeyListLines::Finish(TLine &Line, bool EndsWithLf)
{
    const bool endsWithCr = Last == '\r';
    Line.EndsWithCrLf = endsWithCr && EndsWithLf;
    // The last byte of a cut Text is not the line's CR, so it stays.
    if (endsWithCr && !Line.Cut)
        Line.Text.chop(1);
    return TStep::Line;
}
