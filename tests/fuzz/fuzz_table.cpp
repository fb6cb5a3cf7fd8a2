// Random bytes as a key table with random import parameters: import, list building, both writers.
#include "TFuzzChecks.h"
#include "core/keylist/TKeyListWriter.h"
#include "core/store/TKeyDataUtil.h"
#include "core/table/TKeyDataModel.h"

#include <QBuffer>

// Four bytes choose the import parameters and the rest is the table. The loaded model is read as a
// view would read it, then turned into a key list in the store, which both writers put out. The
// model and store are static, so each input also meets what the one before left behind.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    static TKeyDataModel model;
    static TKeyDataUtil store;
    if (Size < 5)
        return 0;
    TImportParams params;
    // Bytes 0x3B and 0x01 give U+043B; with the low bit clear the separator is a semicolon.
    params.Separator = QChar(ushort(Data[0] | (Data[1] & 0x01 ? 0x400 : 0))); // also a Cyrillic one
    params.FileHasHeader = Data[1] & 0x02;
    // Signed, so negative columns and ones far past the table are tried too.
    params.KeyColumn = int(qint8(Data[2]));
    // The remainder 0 to 8 becomes a type from -1 to 7.
    params.KeyType = Data[3] % 9 - 1;
    const QByteArray table(reinterpret_cast<const char *>(Data + 4), int(Size - 4));
    model.LoadFromData(table, params);
    for (int row = 0; row < qMin(model.rowCount(), 8); ++row)
        for (int column = 0; column <= model.columnCount(); ++column)
            model.data(model.index(row, column));
    for (int column = -1; column <= model.columnCount(); ++column)
        model.headerData(column, Qt::Horizontal);

    TKeyBuildReport report;
    model.BuildKeyList(params, store, &report);
    CheckKeyList(store.GetKeys());
    FuzzRequire(report.Records + report.Duplicates.size() == model.rowCount(),
                "every row is a record or a duplicate");

    QBuffer text, keyFile;
    text.open(QIODevice::WriteOnly);
    keyFile.open(QIODevice::WriteOnly);
    FuzzRequire(TKeyListWriter::WriteKeys(store, text, true), "text list written");
    FuzzRequire(TKeyListWriter::WriteKeys(store, keyFile, false), "key file written");
    // Two keys make 148 + 32 = 180 bytes.
    FuzzRequire(keyFile.size() == 148 + 16 * store.GetKeys().size(), "key file size");
    FuzzRequire(text.data().count("\r\n") == store.GetKeys().size(), "one line per key");
    for (const char c : text.data())
        FuzzRequire(c > 0 && c < 0x7F, "the text list is ASCII");
    return 0;
}
