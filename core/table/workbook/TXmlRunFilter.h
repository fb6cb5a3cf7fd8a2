#pragma once

#include <QByteArray>

// Watches the bytes of an XML part before the XML reader takes them, so that no single run of text, tag,
// comment or processing instruction can grow past a bound: the reader builds each run whole in memory
// before anyone sees it. White space outside the elements whose text a cell takes is dropped on the way
// (it means nothing there, and a gigabyte of it would otherwise be built as one string). A DOCTYPE is
// refused at its first bytes. The bytes are taken as ASCII takes them; a NUL byte, which no XML text
// holds but which markup in UTF-16 or UTF-32 always does, is refused as damage.
class TXmlRunFilter
{
public:
    enum class TVerdict { Fine, TooLong, Doctype, Damaged };

    // MaxRunUnits: the longest run in UTF-16 units (each entity reference counts as one).
    explicit TXmlRunFilter(qint64 MaxRunUnits) : MaxRunUnits(MaxRunUnits) {}

    // Filters Size bytes of Data in place; the bytes kept, or -1 when a run passed the bound, a DOCTYPE
    // began or a NUL came (Verdict() tells which).
    qint64 Filter(char *Data, qint64 Size);
    TVerdict Verdict() const { return Found; }

private:
    enum class TState { Text, TagOpen, Tag, Bang, Comment, CData, Pi };

    bool Count(uchar Byte, qint64 *Units);
    bool TakeText(uchar Byte, bool *Keep);
    void TakeTagOpen(uchar Byte);
    void TakeTag(uchar Byte);
    void EndTag();
    bool TakeBang(uchar Byte);
    void TakeClosing(uchar Byte);

    const qint64 MaxRunUnits;
    TVerdict Found = TVerdict::Fine;
    TState State = TState::Text;
    qint64 RunUnits = 0; // of the text between two tags (comments and the like included)
    qint64 TagUnits = 0;
    int EntityBytes = 0; // within an entity reference ("&amp;"), its bytes so far
    int TextDepth = 0;   // elements open inside the outermost cell text element
    bool EndingTag = false, NameDone = false;
    uchar Quote = 0, LastInTag = 0;
    QByteArray Name, BangText;
    quint16 Tail = 0; // the last two bytes of a comment, CDATA section or processing instruction
};
