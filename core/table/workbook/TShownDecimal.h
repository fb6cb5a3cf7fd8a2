#pragma once

#include <QString>
#include <QStringView>

// A number's decimal digits as a spreadsheet shows them: the shortest decimal that reads back as the same
// double, cut to 15 significant digits, every rounding half away from zero (so 2.675 to two places is
// 2.68, though the double lies below it).
class TShownDecimal
{
public:
    static const int ShownDigits = 15;

    // From a finite double, its sign dropped (Negative() keeps it).
    explicit TShownDecimal(double Number);

    bool Negative() const { return Minus; }
    bool IsZero() const { return Digits.isEmpty(); }
    // Times 10 to the Places (a percent is two).
    void ShiftPoint(int Places) { Point += IsZero() ? 0 : Places; }
    void RoundToDecimals(int Decimals) { RoundAt(Point + Decimals); }
    void RoundToSignificant(int Count) { RoundAt(Count); }
    // The digits before the point, without leading zeros (empty for a number below 1).
    QString Integer() const;
    // The digits after the point, as many as there are (none for a whole number).
    QString Fraction() const;
    // The power of ten of the first digit (scientific notation); 0 for zero.
    int Exponent() const { return IsZero() ? 0 : Point - 1; }
    // The significant digits, without the zeros that end them.
    const QString &Significant() const { return Digits; }

private:
    void RoundAt(int Kept);

    QString Digits; // no leading or trailing zeros
    int Point = 0;  // the value is 0.Digits times 10 to the Point
    bool Minus = false;
};
