#pragma once

#include <QString>
#include <QStringView>
#include <QVector>

class TShownDecimal;

// A spreadsheet number format code (as an .xlsx file stores it) and the text a cell shows with it, as the
// spreadsheet shows it: its sections (positive, negative, zero, text) with their conditions ("[<=9999999]"),
// digit placeholders with zero padding ("00000000"), literal text around and between the digits ("+"0,
// \+0, +0, (000) 000-0000), the text section's "@", decimals, percent, times of day and elapsed times
// ("[h]:mm"). Numbers show at most 15 significant digits (then zeros), rounded half away from zero from
// the shortest decimal of their double. A whole number is always shown with all its digits, never in
// scientific notation; decimals take the Russian comma. Dates are shown as dd.MM.yyyy.
class TNumberFormat
{
public:
    // Longer codes are no spreadsheet's: they are taken as General.
    static const int MaxCodeLength = 255;

    explicit TNumberFormat(QStringView Code = QStringView());

    // The code of one of the format ids every .xlsx reader knows without a definition in the file
    // ("General" for an unknown one).
    static QString BuiltInCode(int Id);

    // The shown text of a number cell: Value is its stored text (digits, or a decimal number with an
    // optional exponent). Date1904: the workbook counts its dates from 1904.
    QString Show(QStringView Value, bool Date1904 = false) const;
    // The same, appended to Out (for a reader that reuses one buffer for every cell).
    void AppendShown(QStringView Value, QString &Out, bool Date1904 = false) const;
    // Whether a text cell is shown through the format (it has a text section); then its shown text.
    bool HasTextSection() const { return TextSection >= 0; }
    void AppendText(QStringView Text, QString &Out) const;

    // The shown text of a number without any format.
    static QString General(QStringView Value);
    static void AppendGeneral(QStringView Value, QString &Out);

private:
    struct TToken {
        enum TKind { Literal, Digit, Point, GeneralNumber, TextPlaceholder, Time, Date } Kind;
        QChar Unit;    // a digit's placeholder ('0', '#', '?'); a time's 'h', 'm', 's', 'a' (AM/PM), 'f'
                       // (parts of a second); a date's 'y', 'M', 'd'
        int Width = 0; // of a time part: its letters (hh: 2), or the digits of a second's parts
        bool Elapsed = false; // [h], [mm], [s]
        QString Text;         // a literal's text; the AM/PM marker as written
    };
    struct TCondition {
        enum TOp { None, Less, LessOrEqual, Greater, GreaterOrEqual, Equal, NotEqual } Op = None;
        double Limit = 0;
        bool Holds(double Number) const;
        bool OnlyNegative() const;
    };
    struct TSection {
        QVector<TToken> Tokens;
        TCondition Condition;
        bool Date = false, Time = false, HasText = false;
        bool Grouping = false, Scientific = false;
        int Percent = 0;
        int Decimals = 0;
        int DecimalZeros = 0;
        int IntegerPlaceholders = 0; // digit placeholders before the point
        int IntegerZeros = 0;        // of them, the zeros
        int SecondDigits = 0;        // of a time: digits of the parts of a second
    };

    // One section's parsing: the code, where it is, and what it has seen so far.
    struct TParse {
        QStringView Code;
        int At = 0;
        TSection Section;
        bool AfterPoint = false, SawDigit = false, Fraction = false;
    };

    static TSection ParseSection(QStringView Code);
    static void AddLiteral(TSection &Section, const QString &Text);
    static bool TakeText(TParse &Parse);
    static void TakeBracket(TSection &Section, QStringView Inside);
    static bool TakeNumberPart(TParse &Parse);
    static bool TakeDatePart(TParse &Parse);
    static void FinishSection(TParse &Parse);
    static void TellMinutes(TSection &Section);
    const TSection *SectionFor(double Number, bool *ShowMinus) const;
    void ShowSection(const TSection &Section, QStringView Value, double Number, QString &Out,
                     bool Date1904) const;
    static void ShowNumber(const TSection &Section, double Number, QString &Out);
    static void ShowScientific(const TSection &Section, TShownDecimal &Decimal, QString &Out);
    static void ShowDateTime(const TSection &Section, double Serial, bool Date1904, QString &Out);
    static void FillDigits(const TSection &Section, QStringView Digits, QStringView Fraction,
                           QStringView Value, QString &Out);

    QVector<TSection> Sections; // the number sections
    TSection TextPart;
    int TextSection = -1; // the index the text section had in the code; -1 for none
    bool Conditional = false;
    bool Plain = true; // General, "@" or no code: the number's own text
};
