/*
 * Takes a double apart into a string of decimal digits and the place of the point, then rounds on
 * those digits and not on the binary value. The constructor does the first rounding, to
 * ShownDigits; later roundings work on its result. Integer() and Fraction() put back the zeros
 * that Digits leaves out.
 */
#include "core/table/workbook/TShownDecimal.h"

#include <QLocale>
#include <cmath>

TShownDecimal::TShownDecimal(double Number) : Minus(std::signbit(Number) && Number != 0)
{
    if (Number == 0 || !std::isfinite(Number))
        return;
    // "d.ddde+XX": the shortest digits that read back as the same double.
    const QString text = QString::number(std::fabs(Number), 'e', QLocale::FloatingPointShortest);
    const int e = int(text.indexOf(QLatin1Char('e')));
    for (int i = 0; i < e; ++i)
        if (text[i].isDigit())
            Digits += text[i];
    // 1234.5 prints as "1.2345e+03": Digits is 12345 and Point 3 + 1 = 4, so 0.12345 times 10 to
    // the 4.
    Point = QStringView(text).mid(e + 1).toInt() + 1;
    while (Digits.startsWith(QLatin1Char('0'))) {
        Digits.remove(0, 1);
        --Point;
    }
    while (Digits.endsWith(QLatin1Char('0')))
        Digits.chop(1);
    RoundToSignificant(ShownDigits);
}

// Keeps the first Kept digits, the next one deciding: five and above rounds away from zero.
void TShownDecimal::RoundAt(int Kept)
{
    if (Kept >= Digits.size())
        return;
    if (Kept < 0 || (Kept == 0 && Digits[0] < QLatin1Char('5'))) {
        Digits.clear();
        Point = 0;
        return;
    }
    const bool up = Digits[Kept] >= QLatin1Char('5');
    Digits.truncate(Kept);
    if (up) {
        // The carry runs left over nines. 9.99 kept to two digits goes from 99 to 00, gets a 1 in
        // front and Point 2, and is trimmed to 10. With Kept 0, 0.5 becomes 1 the same way.
        int at = Kept - 1;
        while (at >= 0 && Digits[at] == QLatin1Char('9'))
            Digits[at--] = QLatin1Char('0');
        if (at < 0) {
            Digits.prepend(QLatin1Char('1'));
            ++Point;
        } else {
            Digits[at] = QChar(ushort(Digits[at].unicode() + 1));
        }
    }
    while (Digits.endsWith(QLatin1Char('0')))
        Digits.chop(1);
    if (Digits.isEmpty())
        Point = 0;
}

QString TShownDecimal::Integer() const
{
    if (Point <= 0)
        return QString();
    return Digits.left(Point).leftJustified(Point, QLatin1Char('0'));
}

QString TShownDecimal::Fraction() const
{
    // Digits 12 with Point -2 is 0.0012: two zeros go before the digits.
    if (Digits.size() <= Point)
        return QString();
    return QString(std::max(0, -Point), QLatin1Char('0')) + Digits.mid(std::max(0, Point));
}
