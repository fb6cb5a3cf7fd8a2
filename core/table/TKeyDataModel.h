#pragma once

#include "core/params/TImportParams.h"
#include "core/store/TKeyDataUtil.h"
#include "core/table/TTableText.h"
#include "core/table/workbook/TWorkbookSheet.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <memory>

class QIODevice;

// What one list building found, for reports beyond the window's own messages.
struct TKeyBuildReport {
    struct TUnreadable {
        int Row;
        QString Text;
    };
    int Rows = 0;
    int Records = 0;
    QVector<TKeyDataUtil::TDuplicate> Duplicates; // positions are table rows counting from 0
    QVector<TUnreadable> Unreadable;
};

// The key table (a CSV file or a workbook's sheet) as the operator opened it, served read-only to the table
// view, and the source from which the key list is built.
class TKeyDataModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit TKeyDataModel(QObject *parent = nullptr);
    ~TKeyDataModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Only a regular file is read; anything else is refused at once, before it could block.
    QString LoadFromFile(const QString &FileName, const TImportParams &Params);
    // The import from a device that reads a table file (FileName only names it in messages). The table
    // changes only when the whole file was read.
    QString LoadFromDevice(QIODevice &In, const QString &FileName, const TImportParams &Params);
    // The import of a table's bytes, as read from a file.
    void LoadFromData(const QByteArray &Bytes, const TImportParams &Params);
    // Fills List with the table's key records.
    void BuildKeyList(const TImportParams &Params, TKeyDataUtil &List, TKeyBuildReport *Report = nullptr);

    // Everything the key list of the table depends on: the table loaded (each load gets a number of its
    // own, never given again), the separator it was read with, and the key column and default type.
    // Equal sources give equal lists.
    struct TListSource {
        quint64 Table = 0;
        QChar Separator;
        int KeyColumn = 0;
        int KeyType = 0;
        bool operator==(const TListSource &Other) const
        {
            return Table == Other.Table && Separator == Other.Separator && KeyColumn == Other.KeyColumn &&
                   KeyType == Other.KeyType;
        }
        bool operator!=(const TListSource &Other) const { return !(*this == Other); }
    };
    TListSource ListSource(const TImportParams &Params) const;
    // Gives List a list built earlier, of ListSource(Params) as it is now, instead of building it
    // again: reported as BuildKeyList reports its building, the list taken as it is.
    void UseKeyList(TKeyDataUtil &List, const QVector<TKeyRecord> &Built);
    // A model of the same table that no load of this one changes: what another thread reads while this
    // one may load the next table. It has no connections and reports nothing.
    std::unique_ptr<TKeyDataModel> Snapshot() const;

    // A stored line: trimmed, at most one trailing separator removed; decoded into Buffer, which the
    // next call with it reuses.
    QStringView LineAt(int Row, QString &Buffer) const { return Table->LineAt(Row, Buffer); }
    QChar GetSeparator() const { return Table->Separator; }

    // What one key field stands for: its type code from the prefix letter or the default type, the text
    // after the prefix (a part of the field), and its record.
    struct TFieldKey {
        int Type = 0;
        QStringView TableText;
        bool Readable = true; // false: the text is not a number of its type and becomes 0
        TKeyRecord Record;
    };
    static TFieldKey KeyOfField(QStringView Field, int KeyType);
    // Only the record of a key field (the same as KeyOfField's), built without any intermediate text:
    // what list building does for every row.
    static TKeyRecord RecordOfField(QStringView Field, int KeyType, bool *Readable = nullptr);
    // The key field of one stored line, cut with the separator the table was imported with.
    QStringView KeyFieldOf(QStringView TrimmedLine, const TImportParams &Params) const;
    // The key field of a row, as KeyFieldOf gives it from the row's trimmed line, decoded into Buffer.
    QStringView KeyFieldAt(int Row, const TImportParams &Params, QString &Buffer) const
    {
        return Table->FieldAt(Row, Params.KeyColumn, Buffer);
    }
    bool RowHolds(int Row, char Ch) const { return Table->RowHolds(Row, Ch); }
    bool HoldsNul() const { return Table->HoldsNul(); }
    // The line of the table file (counting from 1) that holds a row.
    int SourceLine(int Row) const { return Table->SourceLine(Row); }
    // The sheet the table was read from, when it was a workbook.
    const TWorkbookSheet &Sheet() const { return FromSheet; }

signals:
    void SignSetProgressState(QString Txt, int MaxVal, int CurVal);

private:
    QString LoadWorkbook(QIODevice &In, int Format, const QString &FileName, const TImportParams &Params);
    void SetTable(TTableText Text);

    // The lines, separator, column count and header of the table, in one compact text. A load replaces
    // it and never changes it, so a snapshot may go on reading the one it shares.
    std::shared_ptr<const TTableText> Table;
    quint64 TableNumber = 0;
    TWorkbookSheet FromSheet;
};
