#pragma once

#include "keydata/TKeyDataUtil.h"
#include "settings/TImportParams.h"

#include <QAbstractTableModel>
#include <QStringList>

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

// The CSV key table as the operator opened it, served read-only to the table view, and the source from
// which the key list is built.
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

    QString LoadFromFile(const QString &FileName, const TImportParams &Params);
    // The import of a table's bytes, as read from a file.
    void LoadFromData(const QByteArray &Bytes, const TImportParams &Params);
    void BuildKeyList(const TImportParams &Params, TKeyBuildReport *Report = nullptr);

    // A stored line: trimmed, at most one trailing separator removed.
    QStringView LineAt(int Row) const { return Lines[Row]; }
    QChar GetSeparator() const { return Separator; }

    // What one key field stands for: its type code from the prefix letter or the default type, the text
    // after the prefix as the table holds it, and the text that the parser reads.
    struct TFieldKey {
        int Type = 0;
        QString TableText;
        QString ParserText;
        bool Readable = true; // false: the text is not a number of its type and becomes 0
        TKeyRecord Record;
    };
    static TFieldKey KeyOfField(QStringView Field, int KeyType);
    // The key field of one stored line, cut with the separator the table was imported with.
    QStringView KeyFieldOf(QStringView TrimmedLine, const TImportParams &Params) const;
    // The line of the table file (counting from 1) that holds a row.
    int SourceLine(int Row) const { return LineNumbers.value(Row); }
    // Reads a table file's bytes as text: a byte-order mark decides, else the local code page; on a
    // UTF-8 system a file that is not valid UTF-8 is read as Windows-1251, the tables' usual export code.
    static QString DecodeTable(const QByteArray &Bytes);

signals:
    void SignSetProgressState(QString Txt, int MaxVal, int CurVal);

private:
    void Import(const QString &Text, const TImportParams &Params);

    QStringList Lines;
    QVector<int> LineNumbers;
    int ColCount = 0;
    QChar Separator = QLatin1Char(';');
    QStringList Header;
};
