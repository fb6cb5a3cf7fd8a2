#pragma once

#include <QString>

// Which sheet of a workbook a table was read from; Count is 0 for a table that is no workbook.
struct TWorkbookSheet {
    QString Name;
    int Number = 0; // counting from 1, in workbook order
    int Count = 0;

    // Whether the sheet Name, number Number, is the one Choice asks for: no choice is the first sheet,
    // digits are a number, any other text a name.
    static bool Chosen(const QString &Choice, const QString &Name, int Number)
    {
        if (Choice.isEmpty())
            return Number == 1;
        bool isNumber = false;
        const int wanted = Choice.toInt(&isNumber, 10);
        return isNumber ? wanted == Number : Choice == Name;
    }
};
