#pragma once

#include <QString>
#include <QStringView>
#include <QVector>

// A spreadsheet number format code (as an .xlsx file stores it) and the text a cell shows with it, for the
// formats key tables use: General, digit placeholders with zero padding ("00000000"), literal text around
// and between the digits ("+"0, \+0, +0, (000) 000-0000), text "@", decimals, percent, and dates. A whole
// number is always shown with all its digits, never in scientific notation; decimals take the Russian
// comma. Dates are shown as dd.MM.yyyy, times as hh:mm[:ss].
class TNumberFormat
{
public:
    explicit TNumberFormat(QStringView Code = QStringView());

    // The code of one of the format ids every .xlsx reader knows without a definition in the file
    // ("General" for an unknown one).
    static QString BuiltInCode(int Id);

    // The shown text of a number cell: Value is its stored text (digits, or a decimal number with an
    // optional exponent). Date1904: the workbook counts its dates from 1904.
    QString Show(QStringView Value, bool Date1904 = false) const;
    // The same, appended to Out (for a reader that reuses one buffer for every cell).
    void AppendShown(QStringView Value, QString &Out, bool Date1904 = false) const;

    // The shown text of a number without any format.
    static QString General(QStringView Value);
    static void AppendGeneral(QStringView Value, QString &Out);

private:
    struct TToken {
        enum TKind { Literal, Digit, Point, GeneralNumber } Kind;
        QChar Placeholder; // '0', '#' or '?' for a digit
        QString Text;      // a literal's text
    };
    struct TSection {
        QVector<TToken> Tokens;
        bool Date = false, Time = false, Seconds = false;
        bool Grouping = false, Percent = false, Scientific = false;
        int Decimals = 0;
        int DecimalZeros = 0;
        int IntegerPlaceholders = 0; // digit placeholders before the point
        int IntegerZeros = 0;        // of them, the zeros
    };

    // One section's parsing: the code, where it is, and what it has seen so far.
    struct TParse {
        QStringView Code;
        int At = 0;
        TSection Section;
        bool AfterPoint = false, SawDigit = false, SawMonth = false, Fraction = false;
    };

    static TSection ParseSection(QStringView Code);
    static void AddLiteral(TSection &Section, const QString &Text);
    static bool TakeText(TParse &Parse);
    static void TakeBracket(TSection &Section, QStringView Inside);
    static bool TakeNumberPart(TParse &Parse);
    static bool TakeDatePart(TParse &Parse);
    static void FinishSection(TParse &Parse);
    void ShowSection(const TSection &Section, QStringView Value, double Number, bool Negative, bool Date1904,
                     QString &Out) const;
    static QString ShowDate(const TSection &Section, double Serial, bool Date1904);
    static void FillDigits(const TSection &Section, QStringView Digits, QStringView Fraction,
                           QStringView Value, QString &Out);

    QVector<TSection> Sections;
    bool Plain = true; // General, "@" or no code: the number's own text
};
