#pragma once

#include "core/table/workbook/TXmlRunFilter.h"

#include <QAtomicInteger>
#include <QIODevice>
#include <QString>
#include <QXmlStreamReader>

// One XML part of a workbook, read as a stream from Source (a zip member or the file itself) without ever
// holding it whole. Every byte read is taken from a budget shared by the parts of one workbook, so that
// a member that inflates beyond what memory allows stops the reading (the parts may be read by
// several threads at once). No run of text or markup grows past MaxRunUnits (TXmlRunFilter), which is why
// a part in an encoding whose bytes the filter cannot take as ASCII (UTF-16, a two-byte or stateful one) is
// refused as damaged. A DOCTYPE or an entity reference ends the reading: nothing a file declares is ever
// expanded or fetched.
class TXmlPart : private QIODevice
{
public:
    enum class TFailure { None, Damaged, TooLarge, Doctype, LineTooLong };

    TXmlPart(QIODevice &Source, QAtomicInteger<qint64> &Budget, qint64 MaxRunUnits);
    ~TXmlPart() override;

    // Moves to the next start or end element; false at the document's end or on a failure.
    bool Next();
    // Moves to the next token of any kind (text too); false at the document's end or on a failure.
    bool NextToken();
    bool IsStart() const { return Reader.tokenType() == QXmlStreamReader::StartElement; }
    bool IsStart(QLatin1String Name) const { return IsStart() && Reader.name() == Name; }
    bool IsEnd(QLatin1String Name) const
    {
        return Reader.tokenType() == QXmlStreamReader::EndElement && Reader.name() == Name;
    }
    // Appends the text inside the current start element, child elements included, to Out; the reader is
    // then at its end.
    void AppendText(QString &Out);
    // Skips the current start element with all it holds.
    void Skip();
    QXmlStreamReader &Xml() { return Reader; }
    TFailure Failure() const { return Failed; }
    // True when the document ended properly (no failure, and its end read).
    bool Ended() const { return Reader.atEnd() && Failed == TFailure::None; }

private:
    qint64 readData(char *Data, qint64 MaxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }
    bool isSequential() const override { return true; }
    bool Check();

    QIODevice &Source;
    QAtomicInteger<qint64> &Budget;
    TXmlRunFilter Runs;
    QXmlStreamReader Reader;
    TFailure Failed = TFailure::None;
};
