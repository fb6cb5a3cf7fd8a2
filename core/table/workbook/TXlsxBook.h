#pragma once

#include "core/table/workbook/TMergedCells.h"
#include "core/table/workbook/TNumberFormat.h"
#include "core/table/workbook/TSharedStrings.h"
#include "core/table/workbook/TWorkbookError.h"
#include "core/table/workbook/TWorkbookSheet.h"

#include <QAtomicInteger>
#include <QHash>
#include <QStringList>
#include <QVector>
#include <functional>
#include <memory>

class QIODevice;
class QuaZip;
class TSheetTable;
class TXmlPart;

// An Office Open XML workbook (.xlsx, .xlsm) in an open zip: its parts found through the package's
// content types and relationships, the shared strings and number formats read, one sheet into a table.
// Where the file can be opened a second time, its shared strings are read by a thread of their own while
// the sheet is read.
class TXlsxBook
{
public:
    using TReopen = std::function<std::unique_ptr<QIODevice>()>;

    // Reopen gives another device on the same file, or none; MaxRunUnits bounds every run of XML text.
    TXlsxBook(QuaZip &Zip, QAtomicInteger<qint64> &Budget, qint64 MaxRunUnits,
              const TReopen &Reopen = TReopen());

    // Finds the workbook part and its sheets; false (with Error()) when there is none.
    bool Open();
    const QStringList &SheetNames() const { return Names; }
    // Reads sheet Index (counting from 0) into Table.
    bool ReadSheet(int Index, TSheetTable &Table);
    // The first sheet other than Except (counting from 0) that holds a cell with a value; -1 for none.
    int FilledSheet(int Except);
    const TWorkbookError &Error() const { return Failure; }
    // The merged ranges of the sheet read.
    const TMergedCells &Merges() const { return Merged; }

private:
    struct TRelation {
        QString Type;
        QString Target; // the member's name
    };

    bool ReadPart(const QString &Name, const std::function<void(TXmlPart &)> &Reader, bool Optional = false);
    bool Fail(TWorkbookError::TKind Kind, const QString &Detail = QString());
    void ReadContentTypes(TXmlPart &Part);
    void ReadRelations(TXmlPart &Part);
    void ReadWorkbook(TXmlPart &Part);
    void ReadStyles(TXmlPart &Part);
    void ReadSharedStrings(TXmlPart &Part);
    bool ReadStrings(const QString &Part, class QThread **Reader);
    void ReadStringsApart(QIODevice &Device, const QString &Part);
    QString ReadRichText(TXmlPart &Part, QLatin1String End);
    void ReadSheetData(TXmlPart &Part, TSheetTable &Table);
    enum class TCellType { Number, Shared, Inline, Boolean, Text };
    static TCellType TypeOf(QStringView Type);
    bool ReadRow(TXmlPart &Part, TSheetTable &Table, int *LastRow);
    bool TakeRowNumber(TXmlPart &Part, int *LastRow);
    bool ReadCell(TXmlPart &Part, TSheetTable &Table, int Row, int *LastColumn);
    bool TakeCellPlace(TXmlPart &Part, int Row, int *LastColumn, TCellType *Type, int *Style);
    QStringView CellText(TCellType Type, int Style, int Row, int Column);
    QStringView SharedText(int Row, int Column);
    QString RelatedPart(const QString &TypeEnd) const;

    QuaZip &Zip;
    QAtomicInteger<qint64> &Budget;
    const qint64 MaxRunUnits;
    const TReopen Reopen;
    std::unique_ptr<QIODevice> SecondDevice; // for the shared strings' thread
    TWorkbookError Failure;
    QString WorkbookPart;
    bool BinaryWorkbook = false;
    QHash<QString, TRelation> Relations;
    QStringList Names;
    QStringList SheetIds; // the sheets' parts; empty for a sheet whose relationship is missing
    QString RelationsPart;
    bool RelationsRead = false;
    QStringList SheetRelations; // the relationship id each sheet names
    QString StringsPart;
    bool Date1904 = false;
    QVector<TNumberFormat> Formats; // by the cell's style index
    TSharedStrings Strings;
    TMergedCells Merged;
    // The cell being read, reused from cell to cell.
    QString Value, Inline, Shown;
};
