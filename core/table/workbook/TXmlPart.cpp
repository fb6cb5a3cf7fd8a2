#include "core/table/workbook/TXmlPart.h"

#include <QRegularExpression>

TXmlPart::TXmlPart(QIODevice &Source, QAtomicInteger<qint64> &Budget, qint64 MaxRunUnits)
    : Source(Source), Budget(Budget), Runs(MaxRunUnits)
{
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    Reader.setDevice(this);
}

TXmlPart::~TXmlPart() = default;

namespace {

TXmlPart::TFailure FailureOf(TXmlRunFilter::TVerdict Verdict)
{
    switch (Verdict) {
    case TXmlRunFilter::TVerdict::Doctype:
        return TXmlPart::TFailure::Doctype;
    case TXmlRunFilter::TVerdict::TooLong:
        return TXmlPart::TFailure::LineTooLong;
    case TXmlRunFilter::TVerdict::Fine:
    case TXmlRunFilter::TVerdict::Damaged:
        break;
    }
    return TXmlPart::TFailure::Damaged;
}

// The declared encodings in which a byte below 0x80 is always the ASCII character, as the run filter takes
// it; in a stateful or a two-byte one, bytes the filter takes for markup may be a character's and hide a
// run from it.
bool ReadAsAscii(const QString &Encoding)
{
    static const QRegularExpression ascii(
        QStringLiteral("^(UTF-8|US-ASCII|ISO-8859-[0-9]+|windows-125[0-8]|KOI8-[RU])?$"),
        QRegularExpression::CaseInsensitiveOption);
    return ascii.match(Encoding).hasMatch();
}

} // namespace

qint64 TXmlPart::readData(char *Data, qint64 MaxSize)
{
    // Dropped blanks may leave a read with nothing; the XML reader takes too short a first piece (it tells
    // the encoding from four bytes) as the document's end.
    const qint64 least = qMin<qint64>(4, MaxSize);
    qint64 kept = 0;
    while (Failed == TFailure::None && kept < least) {
        const qint64 count = Source.read(Data + kept, MaxSize - kept);
        if (count <= 0) // an inflating error: the XML ends early and is taken as damaged
            return kept > 0 ? kept : count;
        if (Budget.fetchAndAddRelaxed(-count) - count < 0) {
            Failed = TFailure::TooLarge;
            return -1;
        }
        const qint64 filtered = Runs.Filter(Data + kept, count);
        if (filtered < 0)
            Failed = FailureOf(Runs.Verdict());
        else
            kept += filtered;
    }
    return Failed == TFailure::None ? kept : -1;
}

bool TXmlPart::Check()
{
    if (Failed != TFailure::None)
        return false;
    switch (Reader.tokenType()) {
    case QXmlStreamReader::StartDocument:
        if (ReadAsAscii(Reader.documentEncoding().toString()))
            return true;
        Failed = TFailure::Damaged;
        return false;
    case QXmlStreamReader::DTD:
    case QXmlStreamReader::EntityReference:
        Failed = TFailure::Doctype;
        return false;
    case QXmlStreamReader::Invalid:
        Failed = TFailure::Damaged; // broken XML, a cut-off part or a member that does not inflate
        return false;
    default:
        return true;
    }
}

bool TXmlPart::NextToken()
{
    if (Reader.atEnd())
        return false;
    Reader.readNext();
    return Check() && !Reader.atEnd();
}

bool TXmlPart::Next()
{
    while (NextToken())
        if (Reader.isStartElement() || Reader.isEndElement())
            return true;
    return false;
}

void TXmlPart::AppendText(QString &Out)
{
    int depth = 1;
    while (depth > 0 && !Reader.atEnd()) {
        Reader.readNext();
        if (!Check())
            return;
        if (Reader.isCharacters())
            Out += Reader.text();
        else if (Reader.isStartElement())
            ++depth;
        else if (Reader.isEndElement())
            --depth;
    }
}

void TXmlPart::Skip()
{
    int depth = 1;
    while (depth > 0 && Next())
        depth += IsStart() ? 1 : -1;
}
