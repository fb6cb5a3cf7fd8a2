#pragma once

#include <QString>
#include <QStringList>

// Which sheet of a workbook a table was read from; Count is 0 for a table that is no workbook.
struct TWorkbookSheet {
    QString Name;
    int Number = 0; // counting from 1, in workbook order
    int Count = 0;
    // When the choice was a number that is also another sheet's name, the name was taken: the sheet
    // of that number, not read (Number 0 when there was none such).
    int PassedNumber = 0;
    QString PassedName;

    // How Choice names a sheet: no choice is the first sheet, digits are a number, and a sheet's name is
    // taken before a number.
    static bool IsNumber(const QString &Choice, int *Number)
    {
        bool isNumber = false;
        *Number = Choice.toInt(&isNumber, 10);
        return isNumber;
    }
    static bool ByName(const QString &Choice, const QString &Name)
    {
        return !Choice.isEmpty() && Choice == Name;
    }
    static bool ByNumber(const QString &Choice, int Number)
    {
        int wanted = 0;
        return Choice.isEmpty() ? Number == 1 : IsNumber(Choice, &wanted) && wanted == Number;
    }

    // The sheet Choice asks for among Names (counting from 1; 0 for none), with the sheet it passed over.
    static TWorkbookSheet Chosen(const QString &Choice, const QStringList &Names)
    {
        TWorkbookSheet sheet;
        sheet.Count = int(Names.size());
        int byNumber = 0;
        for (int i = 0; i < Names.size(); ++i) {
            if (ByName(Choice, Names[i]) && sheet.Number == 0)
                sheet.Number = i + 1;
            if (ByNumber(Choice, i + 1))
                byNumber = i + 1;
        }
        if (sheet.Number != 0 && byNumber != 0 && byNumber != sheet.Number) {
            sheet.PassedNumber = byNumber;
            sheet.PassedName = Names[byNumber - 1];
        }
        sheet.Number = sheet.Number != 0 ? sheet.Number : byNumber;
        sheet.Name = Names.value(sheet.Number - 1);
        return sheet;
    }

    // What the console says when a name was taken before a number; empty otherwise.
    QString ChoiceNote() const
    {
        if (PassedNumber == 0)
            return QString();
        return QStringLiteral("Лист выбран по имени «%1» (лист %2 из %3), а не по номеру: лист %4 — «%5»")
            .arg(Name)
            .arg(Number)
            .arg(Count)
            .arg(PassedNumber)
            .arg(PassedName);
    }
};
