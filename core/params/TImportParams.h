#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

// How a CSV key table is read and which of its fields holds the keys; persisted with the window settings.
// The rules of these values live here, for the settings dialog and the console alike.
struct TImportParams {
    QString LastDir;
    QChar Separator = QLatin1Char(';');
    bool FileHasHeader = true;
    int KeyColumn = 1; // zero-based; negative counts from the end of the line
    int KeyType = 1;   // 0 "1-Wire", 1 "Wiegand", 2 "Брелок"
    // The sheet of a workbook: a name or a number counting from 1; empty for the first. Not persisted.
    QString Sheet;

    // The folder a file dialog opens in: the last one chosen; else none (the dialog takes the current
    // folder), unless the current folder is the program's own (as when started from the Start menu) or
    // the user cannot make files there: then the user's Documents.
    QString DialogFolder() const;

    // A separator as typed: one ASCII character once outer white space is gone. A blank, a tab or other
    // white space never passes, since the trimming of table lines would eat it.
    static bool ReadSeparator(const QString &Text, QChar *Separator);
    // The name of a key type code: "1-Wire", "Wiegand", "Номер", "Брелок", "неизвестный" for the others.
    static QString TypeName(quint8 Type);
    // The names of the KeyType choices, in their order.
    static QStringList KeyTypeNames();
    // The type code of fields without a prefix for a KeyType choice: 0 1-Wire, 2 "Брелок", else Wiegand.
    static int DefaultTypeCode(int KeyType);
};
