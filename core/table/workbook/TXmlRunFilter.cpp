/*
 * Filters XML bytes in place, dropping blanks outside text elements and refusing a run of text or
 * a tag that grows past MaxRunUnits. TXmlPart::readData hands each piece it reads to Filter, which
 * passes every non-zero byte to the handler for the current State, and the handlers move State on.
 * State, depth and counters outlive the call, so a tag or an entity may be split between two
 * pieces. Once Found is no longer Fine, later calls return -1 at once.
 */
#include "core/table/workbook/TXmlRunFilter.h"

namespace {

// The elements whose text a cell takes: a shared or inline string's runs, a cell's value, an OpenDocument
// paragraph or heading (with all it holds).
bool IsTextElement(const QByteArray &Name)
{
    // The prefix is dropped, so "text:p" is compared as "p".
    const int colon = Name.lastIndexOf(':');
    const QByteArray local = colon < 0 ? Name : Name.mid(colon + 1);
    return local == "t" || local == "v" || local == "p" || local == "h";
}

bool IsSpace(uchar Byte) { return Byte == ' ' || Byte == '\t' || Byte == '\n' || Byte == '\r'; }

const int MaxEntityBytes = 12;
const int MaxNameBytes = 64;

} // namespace

// One UTF-16 unit for each character's first byte, two for a character beyond the basic plane.
bool TXmlRunFilter::Count(uchar Byte, qint64 *Units)
{
    // UTF-8 continuation bytes (10xxxxxx) add nothing: C3 A9 counts 1, F0 9F 98 80 counts 2.
    if ((Byte & 0xC0) != 0x80)
        *Units += Byte >= 0xF0 ? 2 : 1;
    if (*Units <= MaxRunUnits)
        return true;
    Found = TVerdict::TooLong;
    return false;
}

bool TXmlRunFilter::TakeText(uchar Byte, bool *Keep)
{
    if (Byte == '<') {
        State = TState::TagOpen;
        EntityBytes = 0;
        return true;
    }
    if (TextDepth == 0 && IsSpace(Byte)) {
        *Keep = false;
        return true;
    }
    // An entity counts as one unit, for its '&': "&amp;" adds 1. Without a ';' the free ride ends
    // after 12 further bytes, so a stray '&' cannot hide a long run.
    if (EntityBytes > 0) {
        EntityBytes = Byte == ';' || ++EntityBytes > MaxEntityBytes ? 0 : EntityBytes;
        return true;
    }
    EntityBytes = Byte == '&' ? 1 : 0;
    return Count(Byte, &RunUnits);
}

void TXmlRunFilter::TakeTagOpen(uchar Byte)
{
    Name.clear();
    NameDone = false;
    Quote = 0;
    LastInTag = 0;
    TagUnits = 2;
    if (Byte == '!') {
        BangText.clear();
        State = TState::Bang;
    } else if (Byte == '?') {
        Tail = 0;
        State = TState::Pi;
    } else {
        EndingTag = Byte == '/';
        if (!EndingTag)
            Name += char(Byte);
        // Only a real tag starts a new run; text on both sides of a comment, CDATA section or
        // processing instruction adds up with it.
        RunUnits = 0;
        State = TState::Tag;
    }
}

void TXmlRunFilter::TakeTag(uchar Byte)
{
    if (Quote != 0) {
        Quote = Byte == Quote ? 0 : Quote;
        return;
    }
    if (Byte == '>') {
        EndTag();
        return;
    }
    if (Byte == '"' || Byte == '\'')
        Quote = Byte;
    // Quoted bytes never get here, so the '/' in <a b="x/"> does not make the tag look
    // self-closing.
    if (!IsSpace(Byte))
        LastInTag = Byte;
    NameDone = NameDone || IsSpace(Byte) || Byte == '/' || Name.size() >= MaxNameBytes;
    if (!NameDone)
        Name += char(Byte);
}

void TXmlRunFilter::EndTag()
{
    State = TState::Text;
    RunUnits = 0;
    if (EndingTag) {
        TextDepth = TextDepth > 0 ? TextDepth - 1 : 0;
    } else if (LastInTag != '/') {
        // Inside a text element every child deepens the count, whatever its name: <p><b>x</b></p>
        // goes 1, 2, 1, 0, and blanks are kept until the last.
        if (TextDepth > 0)
            ++TextDepth;
        else if (IsTextElement(Name))
            TextDepth = 1;
    }
}

// "<!" opens a comment, a CDATA section or a DOCTYPE; anything else is left to the XML reader to refuse.
bool TXmlRunFilter::TakeBang(uchar Byte)
{
    BangText += char(Byte);
    if (BangText == "--" || BangText == "[CDATA[") {
        Tail = 0;
        State = BangText == "--" ? TState::Comment : TState::CData;
    } else if (BangText == "DOCTYPE") {
        Found = TVerdict::Doctype;
        return false;
    } else if (!QByteArray("--").startsWith(BangText) && !QByteArray("[CDATA[").startsWith(BangText) &&
               !QByteArray("DOCTYPE").startsWith(BangText)) {
        State = TState::Tag;
        EndingTag = false;
        NameDone = true;
    }
    return true;
}

void TXmlRunFilter::TakeClosing(uchar Byte)
{
    // Tail starts at 0 after the opening, so the dashes of "<!--" cannot also serve as the closing
    // ones in "<!-->".
    const quint16 last = Tail;
    Tail = quint16(last << 8 | Byte);
    const bool closed = Byte == '>' && ((State == TState::Comment && last == ('-' << 8 | '-')) ||
                                        (State == TState::CData && last == (']' << 8 | ']')) ||
                                        (State == TState::Pi && (last & 0xFF) == '?'));
    if (closed)
        State = TState::Text;
}

qint64 TXmlRunFilter::Filter(char *Data, qint64 Size)
{
    if (Found != TVerdict::Fine)
        return -1;
    qint64 kept = 0;
    for (qint64 i = 0; i < Size; ++i) {
        const uchar byte = uchar(Data[i]);
        if (byte == 0) {
            Found = TVerdict::Damaged;
            return -1;
        }
        bool keep = true, fine = true;
        switch (State) {
        case TState::Text:
            fine = TakeText(byte, &keep);
            break;
        case TState::TagOpen:
            TakeTagOpen(byte);
            break;
        case TState::Tag:
            fine = Count(byte, &TagUnits);
            TakeTag(byte);
            break;
        case TState::Bang:
            fine = Count(byte, &TagUnits) && TakeBang(byte);
            break;
        case TState::Comment:
        case TState::CData:
        case TState::Pi:
            fine = Count(byte, &RunUnits);
            TakeClosing(byte);
            break;
        }
        if (!fine)
            return -1;
        // kept never passes i, so no unread byte is overwritten.
        if (keep)
            Data[kept++] = char(byte);
    }
    return kept;
}
