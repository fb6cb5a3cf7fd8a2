/*
 * Turns a cell's stored number text into display text under a spreadsheet format code. The
 * constructor splits the code into sections, and ParseSection turns each into tokens and flags;
 * Show then picks a section by the number's sign, and ShowSection passes it to ShowDate or
 * FillDigits or writes a scientific number itself. A date code decides only whether date, time and
 * seconds appear, as their layout is fixed. Values that are not numbers, and codes that are empty
 * or General, go through General. Whole numbers are taken from their text where the format allows
 * it, so long keys keep all their digits.
 */
#include "workbook/TNumberFormat.h"

#include <QDate>
#include <QTime>
#include <cmath>

namespace {

// QString::number writes a point whatever the locale, so the comma has to be put in by hand.
const QChar DecimalComma = QLatin1Char(',');
const QChar GroupSpace = QChar(0x00A0); // as a Russian spreadsheet groups thousands

bool IsPlaceholder(QChar Ch)
{
    return Ch == QLatin1Char('0') || Ch == QLatin1Char('#') || Ch == QLatin1Char('?');
}

// The digits of a stored whole number without sign and leading zeros ("" for zero); false for any other
// text. Such a number is shown from its text, so that no digit is lost to a double's precision.
bool WholeDigits(QStringView Value, QString *Digits)
{
    QStringView text = Value;
    if (!text.isEmpty() && (text.front() == QLatin1Char('-') || text.front() == QLatin1Char('+')))
        text = text.mid(1);
    // A lone sign is not a number. Digits is left untouched whenever the result is false.
    if (text.isEmpty())
        return false;
    for (const QChar ch : text)
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
            return false;
    int zeros = 0;
    while (zeros < text.size() && text[zeros] == QLatin1Char('0'))
        ++zeros;
    *Digits = text.mid(zeros).toString();
    return true;
}

// Infinity equals its own floor, so it has to be ruled out separately.
bool IsWhole(double Number) { return std::isfinite(Number) && std::floor(Number) == Number; }

// A fraction as a spreadsheet's General shows it: up to 15 significant digits, never an exponent.
QString FractionText(double Number)
{
    QString text = QString::number(Number, 'g', 15);
    if (text.contains(QLatin1Char('e'))) {
        // The precision is counted from the first significant digit: 0.000012345 has magnitude -5,
        // so 19 decimals are asked for, which makes 15 significant digits, and the zeros cut below
        // leave 0,000012345. The logarithm needs a number other than zero, which holds because
        // General sends whole numbers elsewhere.
        const int magnitude = int(std::floor(std::log10(std::fabs(Number))));
        text = QString::number(Number, 'f', std::max(0, 14 - magnitude));
    }
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text.replace(QLatin1Char('.'), DecimalComma);
}

QString Grouped(const QString &Digits)
{
    QString out;
    for (int i = 0; i < Digits.size(); ++i) {
        // A space goes before a digit when the count of digits from it to the end is a multiple of
        // three: 1234567 breaks before 2 and before 5.
        if (i > 0 && (Digits.size() - i) % 3 == 0)
            out += GroupSpace;
        out += Digits[i];
    }
    return out;
}

// What a placeholder shows when the number has no digit for it: a zero for 0, a blank for ?,
// nothing for #.
QString Filler(QChar Placeholder)
{
    if (Placeholder == QLatin1Char('0'))
        return QStringLiteral("0");
    return Placeholder == QLatin1Char('?') ? QStringLiteral(" ") : QString();
}

} // namespace

TNumberFormat::TNumberFormat(QStringView Code)
{
    // Sections stays empty on this return, which is enough for Show to send the value to General.
    if (Code.isEmpty() || Code.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0 ||
        Code == QLatin1String("@"))
        return;
    // Sections split at ';' outside quotes, escapes and brackets: positive, negative, zero, text.
    int start = 0;
    bool quoted = false, bracket = false;
    // The loop runs one step past the end and sees a ';' there, so the last section is closed by
    // the same branch as the others: "0;(0)" gives "0" and "(0)".
    for (int i = 0; i <= Code.size(); ++i) {
        const QChar ch = i < Code.size() ? Code[i] : QLatin1Char(';');
        if (quoted) {
            quoted = ch != QLatin1Char('"');
        } else if (bracket) {
            bracket = ch != QLatin1Char(']');
        } else if (ch == QLatin1Char('\\') || ch == QLatin1Char('_') || ch == QLatin1Char('*')) {
            // The next character belongs to this one and must not be examined, or the escaped ';'
            // in "0\;0" would split the section.
            ++i;
        } else if (ch == QLatin1Char('"')) {
            quoted = true;
        } else if (ch == QLatin1Char('[')) {
            bracket = true;
        } else if (ch == QLatin1Char(';')) {
            Sections.append(ParseSection(Code.mid(start, i - start)));
            start = i + 1;
        }
    }
    Plain = false;
}

// Given to the constructor, codes 14 to 17 set only the Date flag, so they all show a value alike,
// as dd.MM.yyyy.
QString TNumberFormat::BuiltInCode(int Id)
{
    switch (Id) {
    case 1:
        return QStringLiteral("0");
    case 2:
        return QStringLiteral("0.00");
    case 3:
        return QStringLiteral("#,##0");
    case 4:
        return QStringLiteral("#,##0.00");
    case 9:
        return QStringLiteral("0%");
    case 10:
        return QStringLiteral("0.00%");
    case 11:
        return QStringLiteral("0.00E+00");
    case 14:
        return QStringLiteral("mm-dd-yy");
    case 15:
        return QStringLiteral("d-mmm-yy");
    case 16:
        return QStringLiteral("d-mmm");
    case 17:
        return QStringLiteral("mmm-yy");
    case 18:
        return QStringLiteral("h:mm AM/PM");
    case 19:
        return QStringLiteral("h:mm:ss AM/PM");
    case 20:
        return QStringLiteral("h:mm");
    case 21:
        return QStringLiteral("h:mm:ss");
    case 22:
        return QStringLiteral("m/d/yy h:mm");
    case 37:
        return QStringLiteral("#,##0 ;(#,##0)");
    case 38:
        return QStringLiteral("#,##0 ;[Red](#,##0)");
    case 39:
        return QStringLiteral("#,##0.00;(#,##0.00)");
    case 40:
        return QStringLiteral("#,##0.00;[Red](#,##0.00)");
    case 45:
        return QStringLiteral("mm:ss");
    case 46:
        return QStringLiteral("[h]:mm:ss");
    case 47:
        return QStringLiteral("mmss.0");
    case 48:
        return QStringLiteral("##0.0E+0");
    case 49:
        return QStringLiteral("@");
    default: // 0, the fractions 12 and 13 (a whole number shows as General) and the locale's own ids
        return QStringLiteral("General");
    }
}

// Reads one section from left to right. An element of several characters is consumed in one step
// by moving i to its last character, which the loop's own ++i then passes. Date and time letters
// set flags and leave no token, since ShowDate does not use the tokens.
TNumberFormat::TSection TNumberFormat::ParseSection(QStringView Code)
{
    TSection section;
    bool afterPoint = false, sawDigit = false, sawMonth = false, fraction = false;
    auto literal = [&section](const QString &Text) {
        // Neighbouring literals are joined, so a unit written without quotes becomes one token
        // although it arrives letter by letter.
        if (!section.Tokens.isEmpty() && section.Tokens.last().Kind == TToken::Literal)
            section.Tokens.last().Text += Text;
        else
            section.Tokens.append({TToken::Literal, QChar(), Text});
    };
    for (int i = 0; i < Code.size(); ++i) {
        const QChar ch = Code[i];
        const QChar lower = ch.toLower();
        if (ch == QLatin1Char('"')) {
            const int end = int(Code.indexOf(QLatin1Char('"'), i + 1));
            const int stop = end < 0 ? int(Code.size()) : end;
            literal(Code.mid(i + 1, stop - i - 1).toString());
            i = stop;
        } else if (ch == QLatin1Char('\\')) {
            if (i + 1 < Code.size())
                literal(Code[++i]);
        } else if (ch == QLatin1Char('_')) {
            ++i; // the width of the next character: a blank
            literal(QStringLiteral(" "));
        } else if (ch == QLatin1Char('*')) {
            ++i; // a fill to the column's width: nothing of it is text
        } else if (ch == QLatin1Char('[')) {
            const int end = int(Code.indexOf(QLatin1Char(']'), i + 1));
            const QStringView inside = Code.mid(i + 1, (end < 0 ? Code.size() : end) - i - 1);
            const QChar first = inside.isEmpty() ? QChar() : inside.front().toLower();
            if (first == QLatin1Char('h') || first == QLatin1Char('m') || first == QLatin1Char('s')) {
                section.Time = true; // elapsed time
                section.Seconds = section.Seconds || first == QLatin1Char('s');
            } else if (first == QLatin1Char('$')) { // a currency and locale: the symbol is shown
                // The symbol lies between '$' and the dash: "[$₽-419]" gives "₽". With no dash, -1
                // takes everything after the '$'.
                const qsizetype dash = inside.indexOf(QLatin1Char('-'));
                literal(inside.mid(1, dash < 0 ? -1 : dash - 1).toString());
            }
            i = end < 0 ? int(Code.size()) : end;
        } else if (Code.mid(i).startsWith(QLatin1String("General"), Qt::CaseInsensitive)) {
            section.Tokens.append({TToken::GeneralNumber, QChar(), QString()});
            // "General" has seven letters: six are skipped here and the seventh by the loop.
            i += 6;
        } else if (ch == QLatin1Char('@')) {
            section.Tokens.append({TToken::GeneralNumber, QChar(), QString()});
        } else if (IsPlaceholder(ch)) {
            section.Tokens.append({TToken::Digit, ch, QString()});
            sawDigit = true;
            if (afterPoint) {
                ++section.Decimals;
                // Decimals says how far to round and DecimalZeros how many places must stay:
                // "0.0##" gives 3 and 1, so ShowSection rounds 2.5 to 2.500 and cuts it back to
                // 2,5.
                section.DecimalZeros += ch == QLatin1Char('0') ? 1 : 0;
            }
        } else if (ch == QLatin1Char('.') && !afterPoint && i + 1 < Code.size() &&
                   IsPlaceholder(Code[i + 1])) {
            // A point counts only directly before a placeholder; the dots of "dd.mm.yy" are plain
            // literals.
            section.Tokens.append({TToken::Point, QChar(), QString()});
            afterPoint = true;
        } else if (ch == QLatin1Char(',')) {
            section.Grouping = section.Grouping ||
                               (sawDigit && !afterPoint && i + 1 < Code.size() && IsPlaceholder(Code[i + 1]));
        } else if (ch == QLatin1Char('%')) {
            // The flag makes ShowSection multiply by 100, while the sign itself stays a literal in
            // its own place.
            section.Percent = true;
            literal(QStringLiteral("%"));
        } else if (lower == QLatin1Char('e') && i + 1 < Code.size() &&
                   (Code[i + 1] == QLatin1Char('+') || Code[i + 1] == QLatin1Char('-'))) {
            section.Scientific = true;
            // The exponent's placeholders are skipped without tokens, so they do not count as
            // decimals: "0.00E+00" keeps Decimals at 2. The loop stops one past them, and --i
            // makes up for the outer ++i.
            for (i += 2; i < Code.size() && IsPlaceholder(Code[i]);)
                ++i;
            --i;
        } else if (Code.mid(i).startsWith(QLatin1String("AM/PM"), Qt::CaseInsensitive)) {
            section.Time = true;
            // The marker is consumed but not shown, as ShowDate writes a 24-hour clock: 0.75 under
            // "h:mm AM/PM" gives 18:00.
            i += 4;
        } else if (lower == QLatin1Char('y') || lower == QLatin1Char('d')) {
            section.Date = true;
        } else if (lower == QLatin1Char('h')) {
            section.Time = true;
        } else if (lower == QLatin1Char('s')) {
            section.Time = section.Seconds = true;
        } else if (lower == QLatin1Char('m')) {
            // Month or minutes cannot be decided yet: in "mm:ss" the s comes only after the m.
            sawMonth = true;
        } else if (ch == QLatin1Char('/') && sawDigit) {
            // Only a slash after a digit placeholder makes a fraction, as in "# ?/?"; in "m/d/yy"
            // no placeholder has been seen, so the slash is a literal.
            fraction = true;
            literal(ch);
        } else {
            literal(ch);
        }
    }
    // "m" is the month unless hours or seconds stand with it.
    section.Date = section.Date || (sawMonth && !section.Time);
    if (fraction) { // a fraction format: only whole numbers are read in key tables, shown as General
        section.Tokens = {{TToken::GeneralNumber, QChar(), QString()}};
        section.Percent = section.Grouping = false;
        section.Decimals = section.DecimalZeros = 0;
    }
    return section;
}

QString TNumberFormat::General(QStringView Value)
{
    QString digits;
    // Works on the text alone: "-007" gives -7, "-0" and "000" give 0, and a 20-digit key keeps
    // every digit.
    if (WholeDigits(Value, &digits))
        return (Value.startsWith(QLatin1Char('-')) && !digits.isEmpty() ? QStringLiteral("-") : QString()) +
               (digits.isEmpty() ? QStringLiteral("0") : digits);
    bool ok = false;
    const double number = Value.toString().toDouble(&ok);
    // Text that is not a finite number is returned as it was stored.
    if (!ok || !std::isfinite(number))
        return Value.toString();
    // A whole number stored with an exponent arrives here too: "1.5E3" gives 1500, while "0.5"
    // gives 0,5.
    return IsWhole(number) ? QString::number(number, 'f', 0) : FractionText(number);
}

QString TNumberFormat::Show(QStringView Value, bool Date1904) const
{
    bool ok = false;
    const double number = Value.toString().toDouble(&ok);
    if (Plain || !ok || !std::isfinite(number) || Sections.isEmpty())
        return General(Value);
    const bool negative = number < 0;
    // Zero has its own section only from three sections on; otherwise it falls through to the
    // first.
    if (number == 0 && Sections.size() >= 3)
        return ShowSection(Sections[2], Value, 0, false, Date1904);
    // A second section brings its own mark for negatives, so it gets the magnitude and no sign: -5
    // under "0;(0)" gives (5), while under "0" alone the sign is added and gives -5.
    if (negative && Sections.size() >= 2)
        return ShowSection(Sections[1], Value, -number, false, Date1904);
    return ShowSection(Sections[0], Value, std::fabs(number), negative, Date1904);
}

QString TNumberFormat::ShowSection(const TSection &Section, QStringView Value, double Number, bool Negative,
                                   bool Date1904) const
{
    const QString sign = Negative ? QStringLiteral("-") : QString();
    // A negative serial in the first section has no date to show, so the number itself is shown.
    if (Section.Date || Section.Time)
        return Negative ? General(Value) : ShowDate(Section, Number, Date1904);
    QString integerDigits, fraction;
    const double shown = Section.Percent ? Number * 100 : Number;
    // A whole number is written out without an exponent: 12000 under "0.00E+00" gives 12000, while
    // 0.5 gives 5,00E-01.
    if (Section.Scientific && IsWhole(shown)) {
        return sign + QString::number(shown, 'f', 0);
    } else if (Section.Scientific) {
        return sign + QString::number(shown, 'E', Section.Decimals).replace(QLatin1Char('.'), DecimalComma);
    } else if (Section.Decimals == 0 && !Section.Percent && WholeDigits(Value, &integerDigits)) {
        // the stored digits themselves
    } else {
        // Reached when decimals or a percent are wanted, or when the stored text is not plain
        // digits: 0.256 under "0%" becomes 25.6 and is rounded to 26.
        const QString fixed = QString::number(shown, 'f', Section.Decimals);
        const int point = int(fixed.indexOf(QLatin1Char('.')));
        integerDigits = point < 0 ? fixed : fixed.left(point);
        fraction = point < 0 ? QString() : fixed.mid(point + 1);
        while (fraction.size() > Section.DecimalZeros && fraction.endsWith(QLatin1Char('0')))
            fraction.chop(1);
    }
    // Leading zeros are dropped so that the placeholders alone decide whether one is shown: 0.5
    // gives 0,50 under "0.00" but ,50 under "#.00".
    while (integerDigits.startsWith(QLatin1Char('0')))
        integerDigits.remove(0, 1);
    // The sign is put in front separately, so the General text is passed without its minus;
    // otherwise -5 under a General token would show two.
    return sign + FillDigits(Section, integerDigits, fraction,
                             General(Value.startsWith(QLatin1Char('-')) ? Value.mid(1) : Value));
}

// The digits fill the integer placeholders from the right; the leftmost one takes all digits left over.
QString TNumberFormat::FillDigits(const TSection &Section, const QString &IntegerDigits,
                                  const QString &Fraction, const QString &GeneralText)
{
    // Only placeholders before the point are counted, since the integer digits are shared out
    // among these.
    int placeholders = 0;
    for (const TToken &token : Section.Tokens) {
        if (token.Kind == TToken::Point)
            break;
        placeholders += token.Kind == TToken::Digit ? 1 : 0;
    }
    QString digits = IntegerDigits;
    if (Section.Grouping) {
        int zeros = 0;
        for (const TToken &token : Section.Tokens)
            zeros += token.Kind == TToken::Digit && token.Placeholder == QLatin1Char('0') ? 1 : 0;
        digits = Grouped(digits.rightJustified(std::min(zeros, placeholders), QLatin1Char('0')));
    }
    QString out;
    int integerIndex = 0, fractionIndex = 0;
    bool afterPoint = false;
    const bool digitsPlaced = placeholders > 0;
    for (int t = 0; t < Section.Tokens.size(); ++t) {
        const TToken &token = Section.Tokens[t];
        switch (token.Kind) {
        case TToken::Literal:
            out += token.Text;
            break;
        case TToken::GeneralNumber:
            out += GeneralText;
            break;
        case TToken::Point:
            // With no integer placeholder, as in ".00", the whole part has had no place so far and
            // is written before the comma: 12.5 gives 12,50.
            if (!digitsPlaced)
                out += digits.isEmpty() ? QStringLiteral("0") : digits;
            out += DecimalComma;
            afterPoint = true;
            break;
        case TToken::Digit:
            if (afterPoint) {
                // The fraction may be shorter than its placeholders once its zeros are cut: 2.5
                // under "0.0?" gives 2,5 and a blank, under "0.0#" just 2,5.
                out += fractionIndex < Fraction.size() ? QString(Fraction[fractionIndex])
                                                       : Filler(token.Placeholder);
                ++fractionIndex;
            } else if (Section.Grouping) {
                // The group spaces shift the digits, so they no longer match single placeholders:
                // the first placeholder writes the whole number and the others write nothing.
                if (integerIndex++ == 0)
                    out += digits.isEmpty() ? Filler(token.Placeholder) : digits;
            } else {
                // Under "000-00" there are 5 placeholders. For 1234567 the first has at = 6 - 4 =
                // 2 and writes "123", and the rest take one digit each, giving 12345-67. For 42
                // the first three have at below 0 and write zeros, giving 000-42.
                const int fromRight = placeholders - 1 - integerIndex;
                const int at = int(digits.size()) - 1 - fromRight;
                if (integerIndex == 0 && at > 0)
                    out += digits.left(at + 1);
                else
                    out += at >= 0 ? QString(digits[at]) : Filler(token.Placeholder);
                ++integerIndex;
            }
            break;
        }
    }
    return out;
}

QString TNumberFormat::ShowDate(const TSection &Section, double Serial, bool Date1904)
{
    qint64 days = qint64(std::floor(Serial));
    qint64 seconds = qint64(std::llround((Serial - double(days)) * 86400));
    // Rounding can fill up the day: 1.999999 leaves 86399.9 seconds, which becomes 86400 and must
    // move to midnight of the next day.
    if (seconds >= 86400) {
        ++days;
        seconds -= 86400;
    }
    // The 1900 date system counts a 29 February 1900 that never was: serials before it start a day later.
    const QDate base = Date1904 ? QDate(1904, 1, 1) : Serial < 61 ? QDate(1899, 12, 31) : QDate(1899, 12, 30);
    // Serial 1 gives 01.01.1900 and serial 61 gives 01.03.1900, each from its own base; serial 60,
    // the day that never was, also shows as 01.03.1900.
    const QString date = base.addDays(days).toString(QStringLiteral("dd.MM.yyyy"));
    if (!Section.Time)
        return date;
    // With no date beside it, the time carries whole days as hours: 1.5 under "[h]:mm:ss" gives
    // 36:00:00. With a date the hours stay within 0 to 23.
    const qint64 hours = seconds / 3600 + (Section.Date ? 0 : days * 24);
    QString time = QStringLiteral("%1:%2")
                       .arg(hours, 2, 10, QLatin1Char('0'))
                       .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'));
    // Without this part the seconds are cut off, not rounded into the minutes: 23:59:59 shows as
    // 23:59.
    if (Section.Seconds)
        time += QStringLiteral(":%1").arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return Section.Date ? date + QLatin1Char(' ') + time : time;
}
