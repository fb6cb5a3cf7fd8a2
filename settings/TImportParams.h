#pragma once

#include <QChar>
#include <QString>

// How a CSV key table is read and which of its fields holds the keys; persisted with the window settings.
struct TImportParams {
    QString LastDir;
    QChar Separator = QLatin1Char(';');
    bool FileHasHeader = true;
    int KeyColumn = 1; // zero-based; negative counts from the end of the line
    int KeyType = 1;   // 0 "1-Wire", 1 "Wiegand", 2 "Брелок"
    // The sheet of a workbook: a name or a number counting from 1; empty for the first. Not persisted.
    QString Sheet;
};
