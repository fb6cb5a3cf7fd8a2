#include "core/table/workbook/TNumberFormat.h"

#include <QDate>
#include <QTime>
#include <cmath>

namespace {

const QChar DecimalComma = QLatin1Char(',');
const QChar GroupSpace = QChar(0x00A0); // as a Russian spreadsheet groups thousands

bool IsPlaceholder(QChar Ch)
{
    return Ch == QLatin1Char('0') || Ch == QLatin1Char('#') || Ch == QLatin1Char('?');
}

// The digits of a stored whole number without sign and leading zeros (empty for zero); false for any other
// text. Such a number is shown from its text, so that no digit is lost to a double's precision.
bool WholeDigits(QStringView Value, QStringView *Digits, bool *Negative = nullptr)
{
    QStringView text = Value;
    const bool negative = !text.isEmpty() && text.front() == QLatin1Char('-');
    if (!text.isEmpty() && (negative || text.front() == QLatin1Char('+')))
        text = text.mid(1);
    if (text.isEmpty())
        return false;
    for (const QChar ch : text)
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
            return false;
    qsizetype zeros = 0;
    while (zeros < text.size() && text[zeros] == QLatin1Char('0'))
        ++zeros;
    *Digits = text.mid(zeros);
    if (Negative)
        *Negative = negative && !Digits->isEmpty();
    return true;
}

bool IsWhole(double Number) { return std::isfinite(Number) && std::floor(Number) == Number; }

// A fraction as a spreadsheet's General shows it: up to 15 significant digits, never an exponent.
QString FractionText(double Number)
{
    QString text = QString::number(Number, 'g', 15);
    if (text.contains(QLatin1Char('e'))) {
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
        if (i > 0 && (Digits.size() - i) % 3 == 0)
            out += GroupSpace;
        out += Digits[i];
    }
    return out;
}

void AppendFiller(QString &Out, QChar Placeholder)
{
    if (Placeholder == QLatin1Char('0'))
        Out += QLatin1Char('0');
    else if (Placeholder == QLatin1Char('?'))
        Out += QLatin1Char(' ');
}

// The format ids every reader of the format knows without their definition in the file.
struct TBuiltIn {
    int Id;
    const char *Code;
};
const TBuiltIn BuiltIns[] = {{1, "0"},
                             {2, "0.00"},
                             {3, "#,##0"},
                             {4, "#,##0.00"},
                             {9, "0%"},
                             {10, "0.00%"},
                             {11, "0.00E+00"},
                             {14, "mm-dd-yy"},
                             {15, "d-mmm-yy"},
                             {16, "d-mmm"},
                             {17, "mmm-yy"},
                             {18, "h:mm AM/PM"},
                             {19, "h:mm:ss AM/PM"},
                             {20, "h:mm"},
                             {21, "h:mm:ss"},
                             {22, "m/d/yy h:mm"},
                             {37, "#,##0 ;(#,##0)"},
                             {38, "#,##0 ;[Red](#,##0)"},
                             {39, "#,##0.00;(#,##0.00)"},
                             {40, "#,##0.00;[Red](#,##0.00)"},
                             {45, "mm:ss"},
                             {46, "[h]:mm:ss"},
                             {47, "mmss.0"},
                             {48, "##0.0E+0"},
                             {49, "@"}};

} // namespace

TNumberFormat::TNumberFormat(QStringView Code)
{
    if (Code.isEmpty() || Code.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0 ||
        Code == QLatin1String("@"))
        return;
    // Sections split at ';' outside quotes, escapes and brackets: positive, negative, zero, text.
    int start = 0;
    bool quoted = false, bracket = false;
    for (int i = 0; i <= Code.size(); ++i) {
        const QChar ch = i < Code.size() ? Code[i] : QLatin1Char(';');
        if (quoted) {
            quoted = ch != QLatin1Char('"');
        } else if (bracket) {
            bracket = ch != QLatin1Char(']');
        } else if (ch == QLatin1Char('\\') || ch == QLatin1Char('_') || ch == QLatin1Char('*')) {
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

QString TNumberFormat::BuiltInCode(int Id)
{
    for (const TBuiltIn &format : BuiltIns)
        if (format.Id == Id)
            return QString::fromLatin1(format.Code);
    return QStringLiteral(
        "General"); // 0, the fractions 12 and 13 (whole numbers show as General), locale ids
}

TNumberFormat::TSection TNumberFormat::ParseSection(QStringView Code)
{
    TParse parse;
    parse.Code = Code;
    for (; parse.At < Code.size(); ++parse.At)
        if (!TakeText(parse) && !TakeNumberPart(parse) && !TakeDatePart(parse))
            AddLiteral(parse.Section, Code[parse.At]);
    FinishSection(parse);
    return parse.Section;
}

void TNumberFormat::AddLiteral(TSection &Section, const QString &Text)
{
    if (!Section.Tokens.isEmpty() && Section.Tokens.last().Kind == TToken::Literal)
        Section.Tokens.last().Text += Text;
    else
        Section.Tokens.append({TToken::Literal, QChar(), Text});
}

// Quoted and escaped text, blanks of a character's width, fills, and bracketed colours, conditions,
// currencies and elapsed times.
bool TNumberFormat::TakeText(TParse &Parse)
{
    const QStringView code = Parse.Code;
    int &i = Parse.At;
    const QChar ch = code[i];
    if (ch == QLatin1Char('"')) {
        const int end = int(code.indexOf(QLatin1Char('"'), i + 1));
        const int stop = end < 0 ? int(code.size()) : end;
        AddLiteral(Parse.Section, code.mid(i + 1, stop - i - 1).toString());
        i = stop;
    } else if (ch == QLatin1Char('\\')) {
        if (i + 1 < code.size())
            AddLiteral(Parse.Section, code[++i]);
    } else if (ch == QLatin1Char('_')) {
        ++i; // the width of the next character: a blank
        AddLiteral(Parse.Section, QStringLiteral(" "));
    } else if (ch == QLatin1Char('*')) {
        ++i; // a fill to the column's width: nothing of it is text
    } else if (ch == QLatin1Char('[')) {
        const int end = int(code.indexOf(QLatin1Char(']'), i + 1));
        TakeBracket(Parse.Section, code.mid(i + 1, (end < 0 ? code.size() : end) - i - 1));
        i = end < 0 ? int(code.size()) : end;
    } else {
        return false;
    }
    return true;
}

void TNumberFormat::TakeBracket(TSection &Section, QStringView Inside)
{
    const QChar first = Inside.isEmpty() ? QChar() : Inside.front().toLower();
    if (first == QLatin1Char('h') || first == QLatin1Char('m') || first == QLatin1Char('s')) {
        Section.Time = true; // elapsed time
        Section.Seconds = Section.Seconds || first == QLatin1Char('s');
    } else if (first == QLatin1Char('$')) { // a currency and locale: the symbol is shown
        const qsizetype dash = Inside.indexOf(QLatin1Char('-'));
        AddLiteral(Section, Inside.mid(1, dash < 0 ? -1 : dash - 1).toString());
    }
}

// Placeholders of the number or the text, the decimal point, grouping, percent and the exponent.
bool TNumberFormat::TakeNumberPart(TParse &Parse)
{
    TSection &section = Parse.Section;
    const QStringView code = Parse.Code;
    int &i = Parse.At;
    const QChar ch = code[i];
    const bool placeholderNext = i + 1 < code.size() && IsPlaceholder(code[i + 1]);
    if (code.mid(i).startsWith(QLatin1String("General"), Qt::CaseInsensitive) || ch == QLatin1Char('@')) {
        section.Tokens.append({TToken::GeneralNumber, QChar(), QString()});
        i += ch == QLatin1Char('@') ? 0 : 6;
    } else if (IsPlaceholder(ch)) {
        section.Tokens.append({TToken::Digit, ch, QString()});
        Parse.SawDigit = true;
        section.Decimals += Parse.AfterPoint ? 1 : 0;
        section.DecimalZeros += Parse.AfterPoint && ch == QLatin1Char('0') ? 1 : 0;
    } else if (ch == QLatin1Char('.') && !Parse.AfterPoint && placeholderNext) {
        section.Tokens.append({TToken::Point, QChar(), QString()});
        Parse.AfterPoint = true;
    } else if (ch == QLatin1Char(',')) {
        section.Grouping = section.Grouping || (Parse.SawDigit && !Parse.AfterPoint && placeholderNext);
    } else if (ch == QLatin1Char('%')) {
        section.Percent = true;
        AddLiteral(section, QStringLiteral("%"));
    } else if (ch.toLower() == QLatin1Char('e') && i + 1 < code.size() &&
               (code[i + 1] == QLatin1Char('+') || code[i + 1] == QLatin1Char('-'))) {
        section.Scientific = true;
        for (i += 2; i < code.size() && IsPlaceholder(code[i]);)
            ++i;
        --i;
    } else if (ch == QLatin1Char('/') && Parse.SawDigit) {
        Parse.Fraction = true;
        AddLiteral(section, ch);
    } else {
        return false;
    }
    return true;
}

bool TNumberFormat::TakeDatePart(TParse &Parse)
{
    TSection &section = Parse.Section;
    const QChar lower = Parse.Code[Parse.At].toLower();
    if (Parse.Code.mid(Parse.At).startsWith(QLatin1String("AM/PM"), Qt::CaseInsensitive)) {
        section.Time = true;
        Parse.At += 4;
    } else if (lower == QLatin1Char('y') || lower == QLatin1Char('d')) {
        section.Date = true;
    } else if (lower == QLatin1Char('h')) {
        section.Time = true;
    } else if (lower == QLatin1Char('s')) {
        section.Time = section.Seconds = true;
    } else if (lower == QLatin1Char('m')) {
        Parse.SawMonth = true;
    } else {
        return false;
    }
    return true;
}

void TNumberFormat::FinishSection(TParse &Parse)
{
    TSection &section = Parse.Section;
    // "m" is the month unless hours or seconds stand with it.
    section.Date = section.Date || (Parse.SawMonth && !section.Time);
    if (Parse.Fraction) { // a fraction format: only whole numbers are read in key tables, shown as General
        section = TSection();
        section.Tokens = {{TToken::GeneralNumber, QChar(), QString()}};
        return;
    }
    bool beforePoint = true;
    for (const TToken &token : section.Tokens) {
        beforePoint = beforePoint && token.Kind != TToken::Point;
        if (beforePoint && token.Kind == TToken::Digit) {
            ++section.IntegerPlaceholders;
            section.IntegerZeros += token.Placeholder == QLatin1Char('0') ? 1 : 0;
        }
    }
}

QString TNumberFormat::General(QStringView Value)
{
    QString out;
    AppendGeneral(Value, out);
    return out;
}

void TNumberFormat::AppendGeneral(QStringView Value, QString &Out)
{
    QStringView digits;
    bool negative = false;
    if (WholeDigits(Value, &digits, &negative)) {
        if (negative)
            Out += QLatin1Char('-');
        Out += digits.isEmpty() ? QStringView(u"0") : digits;
        return;
    }
    bool ok = false;
    const double number = Value.toDouble(&ok);
    if (!ok || !std::isfinite(number))
        Out += Value;
    else
        Out += IsWhole(number) ? QString::number(number, 'f', 0) : FractionText(number);
}

QString TNumberFormat::Show(QStringView Value, bool Date1904) const
{
    QString out;
    AppendShown(Value, out, Date1904);
    return out;
}

// Most cells are whole numbers under a format of digits and literals: they are shown from their text.
void TNumberFormat::AppendShown(QStringView Value, QString &Out, bool Date1904) const
{
    if (Plain || Sections.isEmpty())
        return AppendGeneral(Value, Out);
    QStringView digits;
    bool negative = false;
    const TSection &first = Sections[0];
    if (WholeDigits(Value, &digits, &negative) && !negative && !digits.isEmpty() && first.Decimals == 0 &&
        !first.Percent && !first.Scientific && !first.Date && !first.Time)
        return FillDigits(first, digits, QStringView(), Value, Out);
    bool ok = false;
    const double number = Value.toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return AppendGeneral(Value, Out);
    if (number == 0 && Sections.size() >= 3)
        return ShowSection(Sections[2], Value, 0, false, Date1904, Out);
    if (number < 0 && Sections.size() >= 2)
        return ShowSection(Sections[1], Value.mid(1), -number, false, Date1904, Out);
    ShowSection(first, number < 0 ? Value.mid(1) : Value, std::fabs(number), number < 0, Date1904, Out);
}

// Value: the stored text without its sign; Number: the value to show, without sign.
void TNumberFormat::ShowSection(const TSection &Section, QStringView Value, double Number, bool Negative,
                                bool Date1904, QString &Out) const
{
    if (Negative)
        Out += QLatin1Char('-');
    if (Section.Date || Section.Time) {
        if (Negative)
            AppendGeneral(Value, Out);
        else
            Out += ShowDate(Section, Number, Date1904);
        return;
    }
    const double shown = Section.Percent ? Number * 100 : Number;
    if (Section.Scientific && IsWhole(shown)) {
        Out += QString::number(shown, 'f', 0);
        return;
    }
    if (Section.Scientific) {
        Out += QString::number(shown, 'E', Section.Decimals).replace(QLatin1Char('.'), DecimalComma);
        return;
    }
    QStringView digits;
    if (Section.Decimals == 0 && !Section.Percent && WholeDigits(Value, &digits))
        return FillDigits(Section, digits, QStringView(), Value, Out);
    const QString fixed = QString::number(shown, 'f', Section.Decimals);
    const qsizetype point = fixed.indexOf(QLatin1Char('.'));
    QStringView integer = point < 0 ? QStringView(fixed) : QStringView(fixed).left(point);
    QStringView fraction = point < 0 ? QStringView() : QStringView(fixed).mid(point + 1);
    while (integer.startsWith(QLatin1Char('0')))
        integer = integer.mid(1);
    while (fraction.size() > Section.DecimalZeros && fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    FillDigits(Section, integer, fraction, Value, Out);
}

// The digits fill the integer placeholders from the right; the leftmost one takes all digits left over.
void TNumberFormat::FillDigits(const TSection &Section, QStringView Digits, QStringView Fraction,
                               QStringView Value, QString &Out)
{
    const int placeholders = Section.IntegerPlaceholders;
    QString grouped;
    if (Section.Grouping)
        grouped = Grouped(Digits.toString().rightJustified(Section.IntegerZeros, QLatin1Char('0')));
    int integerIndex = 0, fractionIndex = 0;
    bool afterPoint = false;
    for (const TToken &token : Section.Tokens) {
        switch (token.Kind) {
        case TToken::Literal:
            Out += token.Text;
            break;
        case TToken::GeneralNumber:
            AppendGeneral(Value, Out);
            break;
        case TToken::Point:
            if (placeholders == 0)
                Out += Digits.isEmpty() ? QStringView(u"0") : Digits;
            Out += DecimalComma;
            afterPoint = true;
            break;
        case TToken::Digit:
            if (afterPoint) {
                if (fractionIndex < Fraction.size())
                    Out += Fraction[fractionIndex];
                else
                    AppendFiller(Out, token.Placeholder);
                ++fractionIndex;
            } else if (Section.Grouping) {
                if (integerIndex++ == 0) {
                    if (grouped.isEmpty())
                        AppendFiller(Out, token.Placeholder);
                    else
                        Out += grouped;
                }
            } else {
                const int fromRight = placeholders - 1 - integerIndex;
                const qsizetype at = Digits.size() - 1 - fromRight;
                if (integerIndex == 0 && at > 0)
                    Out += Digits.left(at + 1);
                else if (at >= 0)
                    Out += Digits[at];
                else
                    AppendFiller(Out, token.Placeholder);
                ++integerIndex;
            }
            break;
        }
    }
}

QString TNumberFormat::ShowDate(const TSection &Section, double Serial, bool Date1904)
{
    qint64 days = qint64(std::floor(Serial));
    qint64 seconds = qint64(std::llround((Serial - double(days)) * 86400));
    if (seconds >= 86400) {
        ++days;
        seconds -= 86400;
    }
    // The 1900 date system counts a 29 February 1900 that never was: serials before it start a day later.
    const QDate base = Date1904 ? QDate(1904, 1, 1) : Serial < 61 ? QDate(1899, 12, 31) : QDate(1899, 12, 30);
    const QString date = base.addDays(days).toString(QStringLiteral("dd.MM.yyyy"));
    if (!Section.Time)
        return date;
    const qint64 hours = seconds / 3600 + (Section.Date ? 0 : days * 24);
    QString time = QStringLiteral("%1:%2")
                       .arg(hours, 2, 10, QLatin1Char('0'))
                       .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'));
    if (Section.Seconds)
        time += QStringLiteral(":%1").arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return Section.Date ? date + QLatin1Char(' ') + time : time;
}
