#include "core/table/workbook/TXmlPart.h"

TXmlPart::TXmlPart(QIODevice &Source, QAtomicInteger<qint64> &Budget, qint64 MaxRunUnits)
    : Source(Source), Budget(Budget), Runs(MaxRunUnits)
{
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    Reader.setDevice(this);
}

TXmlPart::~TXmlPart() = default;

qint64 TXmlPart::readData(char *Data, qint64 MaxSize)
{
    while (Failed == TFailure::None) {
        const qint64 count = Source.read(Data, MaxSize);
        if (count <= 0)
            return count; // an inflating error: the XML ends early and is taken as damaged
        if (Budget.fetchAndAddRelaxed(-count) - count < 0) {
            Failed = TFailure::TooLarge;
            return -1;
        }
        const qint64 kept = Runs.Filter(Data, count);
        if (kept < 0)
            Failed = Runs.Verdict() == TXmlRunFilter::TVerdict::Doctype ? TFailure::Doctype
                                                                        : TFailure::LineTooLong;
        else if (kept > 0)
            return kept;
    }
    return -1;
}

bool TXmlPart::Check()
{
    if (Failed != TFailure::None)
        return false;
    switch (Reader.tokenType()) {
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
