/*
 * Turns a cell's stored value into the text its number format shows. The constructor splits a
 * format code into sections, and ParseSection makes tokens of each; TellMinutes and FinishSection
 * then settle what depends on the whole section. AppendShown lets SectionFor choose a section by
 * the number's sign or the conditions, and FillDigits, ShowScientific or ShowDateTime write the
 * result to the end of the caller's string. What no section can show goes to AppendGeneral, which
 * passes text that is no number through unchanged. Numbers come out with a decimal comma and dates
 * as dd.MM.yyyy, whatever order the code gives.
 */
#include "core/table/workbook/TNumberFormat.h"

#include "core/table/workbook/TShownDecimal.h"

#include <QDate>
#include <QLocale>
#include <algorithm>
#include <cmath>

namespace {

const QChar DecimalComma = QLatin1Char(',');
const QChar GroupSpace = QChar(0x00A0); // as a Russian spreadsheet groups thousands
const qint64 LastDate = 2958465;        // 31.12.9999: later serials are no date

bool IsPlaceholder(QChar Ch)
{
    return Ch == QLatin1Char('0') || Ch == QLatin1Char('#') || Ch == QLatin1Char('?');
}

// The digits of a stored whole number without sign and leading zeros (empty for zero); false for any other
// text. Such a number of up to 15 digits is shown from its text, exactly and without a double's cost.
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
    // "-0042" gives "42" and negative, while "-0" gives no digits and is not negative, so that no
    // "-0" is shown.
    if (Negative)
        *Negative = negative && !Digits->isEmpty();
    // With too many digits the result is false although Digits is already set; callers must then
    // ignore it and go through a double.
    return Digits->size() <= TShownDecimal::ShownDigits;
}

// A number as General shows it: 15 significant digits, never an exponent.
void AppendGeneralNumber(double Number, QString &Out)
{
    const TShownDecimal decimal(Number);
    if (decimal.Negative() && !decimal.IsZero())
        Out += QLatin1Char('-');
    const QString integer = decimal.Integer();
    // A number below one has no integer digits: 0.5 would otherwise come out as ",5".
    Out += integer.isEmpty() ? QStringLiteral("0") : integer;
    const QString fraction = decimal.Fraction();
    if (!fraction.isEmpty())
        Out += DecimalComma + fraction;
}

QString Grouped(const QString &Digits)
{
    QString out;
    for (int i = 0; i < Digits.size(); ++i) {
        // A space goes before a digit when the digits from it to the end are a multiple of three:
        // "1234567" gets one at i = 1 (six left) and at i = 4 (three left). The test for i > 0
        // keeps "123" from starting with a space.
        if (i > 0 && (Digits.size() - i) % 3 == 0)
            out += GroupSpace;
        out += Digits[i];
    }
    return out;
}

// Stands for a digit the number does not have: '0' shows a zero, '?' a blank and '#' nothing, so 5
// is "005" under "000" and just "5" under "##0".
void AppendFiller(QString &Out, QChar Placeholder)
{
    if (Placeholder == QLatin1Char('0'))
        Out += QLatin1Char('0');
    else if (Placeholder == QLatin1Char('?'))
        Out += QLatin1Char(' ');
}

// A bracket of one letter repeated: "hh", "M", "sss".
bool AllOf(QStringView Inside, char Letter)
{
    // The loop below would accept an empty bracket, and "[]" would become an elapsed time.
    if (Inside.isEmpty())
        return false;
    for (const QChar ch : Inside)
        if (ch.toLower() != QLatin1Char(Letter))
            return false;
    return true;
}

QString Padded(qint64 Number, int Width)
{
    // Width is a minimum: 7 becomes "07" at width 2, but 125 stays "125", which elapsed hours rely
    // on.
    return QString::number(Number).rightJustified(Width, QLatin1Char('0'));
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

bool TNumberFormat::TCondition::Holds(double Number) const
{
    switch (Op) {
    // A section without a condition holds for nothing here; SectionFor tests for None itself where
    // such a section takes the rest.
    case None:
        return false;
    case Less:
        return Number < Limit;
    case LessOrEqual:
        return Number <= Limit;
    case Greater:
        return Number > Limit;
    case GreaterOrEqual:
        return Number >= Limit;
    case Equal:
        return Number == Limit;
    case NotEqual:
        return Number != Limit;
    }
    return false;
}

bool TNumberFormat::TCondition::OnlyNegative() const
{
    // "[<0]" takes only negative numbers, but "[<=0]" also takes zero, hence the stricter limit
    // there. "[<5]" takes 3 as well as -3, so its numbers still need their minus. The greater-than
    // conditions have no upper end and never qualify.
    return (Op == Less && Limit <= 0) || (Op == LessOrEqual && Limit < 0) || (Op == Equal && Limit < 0);
}

TNumberFormat::TNumberFormat(QStringView Code)
{
    // Returning here leaves Sections empty, which AppendShown shows as General.
    if (Code.isEmpty() || Code.size() > MaxCodeLength ||
        Code.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0 || Code == QLatin1String("@"))
        return;
    // Sections split at ';' outside quotes, escapes and brackets: positive, negative, zero, text.
    QVector<TSection> sections;
    int start = 0;
    bool quoted = false, bracket = false;
    for (int i = 0; i <= Code.size(); ++i) {
        const QChar ch = i < Code.size() ? Code[i] : QLatin1Char(';');
        if (quoted) {
            quoted = ch != QLatin1Char('"');
        } else if (bracket) {
            bracket = ch != QLatin1Char(']');
        } else if (ch == QLatin1Char('\\') || ch == QLatin1Char('_') || ch == QLatin1Char('*')) {
            // The next character belongs to this one and is skipped, so that the ';' in "0\;0"
            // does not split the code.
            ++i;
        } else if (ch == QLatin1Char('"')) {
            quoted = true;
        } else if (ch == QLatin1Char('[')) {
            bracket = true;
        } else if (ch == QLatin1Char(';')) {
            sections.append(ParseSection(Code.mid(start, i - start)));
            start = i + 1;
        }
    }
    // The fourth section is for text, and so is a last one that shows the text ("@").
    if (sections.size() >= 4 || sections.last().HasText) {
        // "0;-0;0;@" keeps three sections for numbers and "@" for text; "0;@" keeps one. Sections
        // after the fourth are dropped. If "@" stands in the only section, none is left for
        // numbers and they are shown as General.
        TextSection = std::min(int(sections.size()) - 1, 3);
        TextPart = sections[TextSection];
        sections.resize(TextSection);
    }
    Sections = sections;
    // SectionFor chooses by the conditions of the first two sections alone, so one on the third
    // does not make the format conditional.
    Conditional = std::any_of(Sections.begin(), Sections.begin() + std::min(int(Sections.size()), 2),
                              [](const TSection &S) { return S.Condition.Op != TCondition::None; });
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
    // The order matters. Quoted text goes first, so that its letters are not read as date parts,
    // and date parts go before numbers, so that the zeros of "ss.00" are parts of a second and not
    // digits. Each of the three leaves At on the last character it used, because the loop adds one
    // more.
    for (; parse.At < Code.size(); ++parse.At)
        if (!TakeText(parse) && !TakeDatePart(parse) && !TakeNumberPart(parse))
            AddLiteral(parse.Section, Code[parse.At]);
    FinishSection(parse);
    return parse.Section;
}

// Joins neighbouring pieces: an unquoted "kg" arrives in two calls, one a letter, and leaves a
// single token.
void TNumberFormat::AddLiteral(TSection &Section, const QString &Text)
{
    if (!Section.Tokens.isEmpty() && Section.Tokens.last().Kind == TToken::Literal)
        Section.Tokens.last().Text += Text;
    else
        Section.Tokens.append({TToken::Literal, QChar(), 0, false, Text});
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

// Elapsed time ("[h]", "[mm]", "[ss]"), a condition, a currency and locale; colours ("[Red]",
// "[Color10]") and the like show nothing.
void TNumberFormat::TakeBracket(TSection &Section, QStringView Inside)
{
    for (const char unit : {'h', 'm', 's'})
        if (AllOf(Inside, unit)) {
            // An elapsed "[mm]" gets the unit 'm' at once and not 'M', so TellMinutes leaves it
            // alone.
            Section.Tokens.append({TToken::Time, QLatin1Char(unit), int(Inside.size()), true, QString()});
            return;
        }
    const QChar first = Inside.isEmpty() ? QChar() : Inside.front();
    if (first == QLatin1Char('$')) { // the symbol is shown
        // "[$€-407]" shows "€", and "[$-407]" shows nothing. Without a dash, the length -1 takes
        // all that follows the '$'.
        const qsizetype dash = Inside.indexOf(QLatin1Char('-'));
        AddLiteral(Section, Inside.mid(1, dash < 0 ? -1 : dash - 1).toString());
        return;
    }
    if (first != QLatin1Char('<') && first != QLatin1Char('>') && first != QLatin1Char('='))
        return;
    struct TOperator {
        const char *Text;
        TCondition::TOp Op;
    };
    // The operators of two characters have to be tried first: "<=5" also starts with "<", and the
    // "=5" left over would not parse as a number. A limit that does not parse leaves the section
    // without a condition.
    for (const TOperator &op :
         {TOperator{"<=", TCondition::LessOrEqual}, TOperator{">=", TCondition::GreaterOrEqual},
          TOperator{"<>", TCondition::NotEqual}, TOperator{"<", TCondition::Less},
          TOperator{">", TCondition::Greater}, TOperator{"=", TCondition::Equal}})
        if (Inside.startsWith(QLatin1String(op.Text))) {
            bool ok = false;
            const double limit = Inside.mid(qsizetype(qstrlen(op.Text))).trimmed().toDouble(&ok);
            if (ok)
                Section.Condition = {op.Op, limit};
            return;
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
    if (code.mid(i).startsWith(QLatin1String("General"), Qt::CaseInsensitive)) {
        section.Tokens.append({TToken::GeneralNumber, QChar(), 0, false, QString()});
        // Six and not seven, as the loop in ParseSection steps over the last letter.
        i += 6;
    } else if (ch == QLatin1Char('@')) {
        section.Tokens.append({TToken::TextPlaceholder, QChar(), 0, false, QString()});
        section.HasText = true;
    } else if (IsPlaceholder(ch)) {
        section.Tokens.append({TToken::Digit, ch, 0, false, QString()});
        Parse.SawDigit = true;
        // Counts the places to round to: "0.0#" has two decimals, one of them a zero.
        section.Decimals += Parse.AfterPoint ? 1 : 0;
        section.DecimalZeros += Parse.AfterPoint && ch == QLatin1Char('0') ? 1 : 0;
    } else if (ch == QLatin1Char('.') && !Parse.AfterPoint && placeholderNext) {
        // Only the first point with a placeholder right after it is the decimal one. Others, as in
        // "dd.mm", are refused here and become literals.
        section.Tokens.append({TToken::Point, QChar(), 0, false, QString()});
        Parse.AfterPoint = true;
    } else if (ch == QLatin1Char(',')) {
        // Grouping needs a digit before the comma and a placeholder right after it, both ahead of
        // the decimal point, as in "#,##0".
        section.Grouping = section.Grouping || (Parse.SawDigit && !Parse.AfterPoint && placeholderNext);
    } else if (ch == QLatin1Char('%')) {
        ++section.Percent;
        AddLiteral(section, QStringLiteral("%"));
    } else if (ch.toLower() == QLatin1Char('e') && i + 1 < code.size() &&
               (code[i + 1] == QLatin1Char('+') || code[i + 1] == QLatin1Char('-'))) {
        section.Scientific = true;
        // The exponent's placeholders make no tokens and are not counted as digits of the number;
        // ShowScientific pads the exponent to two digits itself. The loop stops one character too
        // far, hence the step back.
        for (i += 2; i < code.size() && IsPlaceholder(code[i]);)
            ++i;
        --i;
    } else if (ch == QLatin1Char('/') && Parse.SawDigit) {
        // A slash after a digit marks a fraction such as "# ?/?". In "m/d/yy" no digit comes
        // before it, so it ends up as a literal.
        Parse.Fraction = true;
        AddLiteral(section, ch);
    } else {
        return false;
    }
    return true;
}

// Date and time letters (a run of one letter is one part: "yyyy", "hh"), AM/PM, and the parts of a
// second after "ss.".
bool TNumberFormat::TakeDatePart(TParse &Parse)
{
    TSection &section = Parse.Section;
    const QStringView code = Parse.Code;
    int &i = Parse.At;
    const QChar lower = code[i].toLower();
    // Looked for before single letters, or the M of "AM/PM" would be read as a month. The marker
    // is kept as the code spells it, for ShowDateTime to cut at its slash.
    for (const char *marker : {"AM/PM", "A/P"})
        if (code.mid(i).startsWith(QLatin1String(marker), Qt::CaseInsensitive)) {
            const int length = int(qstrlen(marker));
            section.Tokens.append({TToken::Time, QLatin1Char('a'), 0, false, code.mid(i, length).toString()});
            i += length - 1;
            return true;
        }
    const TToken *last = nullptr;
    for (const TToken &token : section.Tokens)
        if (token.Kind == TToken::Time || token.Kind == TToken::Date)
            last = &token;
    // The point belongs to the seconds only if the nearest date or time part before it is seconds;
    // literals between do not matter. "ss.00" adds a part 'f' of width 2, and SecondDigits makes
    // ShowDateTime round to hundredths. At most three zeros are taken.
    if (lower == QLatin1Char('.') && last && last->Unit == QLatin1Char('s') && i + 1 < code.size() &&
        code[i + 1] == QLatin1Char('0')) {
        int zeros = 0;
        while (i + 1 < code.size() && code[i + 1] == QLatin1Char('0') && zeros < 3) {
            ++i;
            ++zeros;
        }
        section.Tokens.append({TToken::Time, QLatin1Char('f'), zeros, false, QString()});
        section.SecondDigits = zeros;
        return true;
    }
    if (lower != QLatin1Char('y') && lower != QLatin1Char('d') && lower != QLatin1Char('m') &&
        lower != QLatin1Char('h') && lower != QLatin1Char('s'))
        return false;
    int width = 1;
    while (i + 1 < code.size() && code[i + 1].toLower() == lower) {
        ++i;
        ++width;
    }
    const bool time = lower == QLatin1Char('h') || lower == QLatin1Char('s');
    // "m" is the month until TellMinutes() finds it beside hours or seconds.
    section.Tokens.append({time ? TToken::Time : TToken::Date,
                           lower == QLatin1Char('m') ? QLatin1Char('M') : lower, width, false, QString()});
    return true;
}

// "m" after hours or before seconds is minutes.
void TNumberFormat::TellMinutes(TSection &Section)
{
    // Index of the nearest date or time part before the current one, with literals passed over.
    // "h:mm" has minutes because of the 'h' before, "mm:ss" because of the 's' after, and
    // "dd.mm.yyyy" has neither and keeps its month.
    int previous = -1;
    for (int i = 0; i < Section.Tokens.size(); ++i) {
        TToken &token = Section.Tokens[i];
        if (token.Kind != TToken::Time && token.Kind != TToken::Date)
            continue;
        if (token.Unit == QLatin1Char('M')) {
            bool minutes = previous >= 0 && Section.Tokens[previous].Unit == QLatin1Char('h');
            for (int j = i + 1; j < Section.Tokens.size() && !minutes; ++j) {
                const TToken &next = Section.Tokens[j];
                if (next.Kind == TToken::Time || next.Kind == TToken::Date) {
                    minutes = next.Unit == QLatin1Char('s');
                    // Only the nearest part that follows may decide; a later 's' must not turn a
                    // month into minutes.
                    break;
                }
            }
            if (minutes) {
                token.Kind = TToken::Time;
                token.Unit = QLatin1Char('m');
            }
        }
        previous = i;
    }
}

void TNumberFormat::FinishSection(TParse &Parse)
{
    TSection &section = Parse.Section;
    // Has to run before the flags are set: the "mm" of "h:mm" is still a date part until then, and
    // the section would be shown with a date.
    TellMinutes(section);
    for (const TToken &token : section.Tokens) {
        section.Date = section.Date || token.Kind == TToken::Date;
        section.Time = section.Time || token.Kind == TToken::Time;
    }
    if (Parse.Fraction) { // a fraction format: only whole numbers are read in key tables, shown as General
        // The condition outlives the reset because SectionFor still needs it to choose this
        // section.
        const TCondition condition = section.Condition;
        section = TSection();
        section.Condition = condition;
        section.Tokens = {{TToken::GeneralNumber, QChar(), 0, false, QString()}};
        return;
    }
    // Counts the placeholders left of the point: "#,##0.00" has four, one of them a zero.
    // FillDigits aligns the digits by the first count and pads grouped numbers to the second.
    bool beforePoint = true;
    for (const TToken &token : section.Tokens) {
        beforePoint = beforePoint && token.Kind != TToken::Point;
        if (beforePoint && token.Kind == TToken::Digit) {
            ++section.IntegerPlaceholders;
            section.IntegerZeros += token.Unit == QLatin1Char('0') ? 1 : 0;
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
    // Whole numbers are copied from their text: "007" gives "7" and "-0" gives "0".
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
        AppendGeneralNumber(number, Out);
}

QString TNumberFormat::Show(QStringView Value, bool Date1904) const
{
    QString out;
    AppendShown(Value, out, Date1904);
    return out;
}

// The section a number is shown by, and whether a minus goes before it: not where the section takes
// only negative numbers (the second of a format without conditions, or one whose condition says so).
// With conditions, the first section whose condition holds; a second one without a condition takes
// the rest, and after two conditions the third does. A number no section takes is shown as General.
const TNumberFormat::TSection *TNumberFormat::SectionFor(double Number, bool *ShowMinus) const
{
    // Sections must not be empty, as the first one is used without a check; AppendShown sees to
    // that before it calls.
    const int count = int(Sections.size());
    *ShowMinus = Number < 0;
    if (!Conditional) {
        if (count >= 3 && Number == 0)
            return &Sections[2];
        // Under "0;(0)", -5 takes the second section and shows "(5)"; under "0" alone it takes the
        // first and shows "-5". Zero goes to the first section unless there are three.
        if (count >= 2 && Number < 0) {
            *ShowMinus = false;
            return &Sections[1];
        }
        return &Sections[0];
    }
    const TCondition &first = Sections[0].Condition;
    const TCondition second = count >= 2 ? Sections[1].Condition : TCondition();
    const TSection *chosen = nullptr;
    // Under "[<1]0.00;[<10]0.0;0", 0.5 takes the first section, 5 the second and 50 the third;
    // without the third, 50 would find none. If only the second section has a condition, the first
    // takes whatever the second does not.
    if (first.Holds(Number))
        chosen = &Sections[0];
    else if (count >= 2 && (second.Holds(Number) || second.Op == TCondition::None))
        chosen = &Sections[1];
    else if (count >= 3 && first.Op != TCondition::None)
        chosen = &Sections[2];
    else if (first.Op == TCondition::None)
        chosen = &Sections[0];
    if (!chosen)
        return nullptr;
    // After "[>=0]" the second section gets negative numbers only, so "[>=0]0;(0)" shows -5 as
    // "(5)". After "[>=5]" it gets 3 as well as -3, and the minus must stay to tell them apart.
    const bool restAfterNonNegative = chosen == &Sections[1] && second.Op == TCondition::None &&
                                      ((first.Op == TCondition::GreaterOrEqual && first.Limit <= 0) ||
                                       (first.Op == TCondition::Greater && first.Limit < 0));
    if (chosen->Condition.OnlyNegative() || restAfterNonNegative)
        *ShowMinus = false;
    return chosen;
}

// Most cells are whole numbers under a format of digits and literals: they are shown from their text.
void TNumberFormat::AppendShown(QStringView Value, QString &Out, bool Date1904) const
{
    if (Plain || Sections.isEmpty())
        return AppendGeneral(Value, Out);
    QStringView digits;
    bool negative = false;
    const bool whole = WholeDigits(Value, &digits, &negative);
    bool ok = whole && !Conditional;
    // Without conditions only the sign decides the section, so a whole number enters as -1, 0 or 1
    // and its text need not be parsed. Conditions compare the value itself and need the real one.
    double number = ok ? (digits.isEmpty() ? 0 : negative ? -1 : 1) : Value.toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return AppendGeneral(Value, Out);
    bool minus = false;
    const TSection *const section = SectionFor(number, &minus);
    if (!section)
        return AppendGeneral(Value, Out);
    // With no decimals, percent, exponent or date, the stored digits can fill the placeholders as
    // they are: "42" under "0000" gives "0042".
    if (whole && section->Decimals == 0 && !section->Percent && !section->Scientific && !section->Date &&
        !section->Time) {
        if (minus)
            Out += QLatin1Char('-');
        return FillDigits(*section, digits, QStringView(), digits.isEmpty() ? QStringView(u"0") : digits,
                          Out);
    }
    // Until here number may have held just the sign; showing it takes the real value.
    if (whole && !Conditional)
        number = Value.toDouble();
    ShowSection(*section, Value, minus ? number : std::fabs(number), Out, Date1904);
}

// Number: what to show, negative only where the section does not show the sign itself.
void TNumberFormat::ShowSection(const TSection &Section, QStringView Value, double Number, QString &Out,
                                bool Date1904) const
{
    // The + 1 leaves the last day its hours: 2958465.75 still passes as a date. The fallback gets
    // the stored text, not Number.
    if (Section.Date || Section.Time) {
        // A negative date or time is no date: shown as the number it is.
        if (Number < 0 || (Section.Date && Number >= LastDate + 1) || std::fabs(Number) > 1e12)
            return AppendGeneral(Value, Out);
        return ShowDateTime(Section, Number, Date1904, Out);
    }
    // The minus goes before the whole section, literals included: -5.5 under "$0.0" gives "-$5,5".
    if (Number < 0)
        Out += QLatin1Char('-');
    ShowNumber(Section, std::fabs(Number), Out);
}

void TNumberFormat::ShowNumber(const TSection &Section, double Number, QString &Out)
{
    TShownDecimal decimal(Number);
    // Each percent sign moves the point two places: 0.256 under "0.0%" becomes 25.6 and shows
    // "25,6%".
    decimal.ShiftPoint(2 * Section.Percent);
    // A whole number is written out in full instead of with an exponent, and none of the section's
    // literals are added.
    if (Section.Scientific && decimal.Fraction().isEmpty()) {
        const QString integer = decimal.Integer();
        Out += integer.isEmpty() ? QStringLiteral("0") : integer;
        return;
    }
    if (Section.Scientific)
        return ShowScientific(Section, decimal, Out);
    // Made from Number itself, so a General or "@" in the section shows the value without the
    // percent shift and the rounding.
    QString general;
    AppendGeneralNumber(Number, general);
    decimal.RoundToDecimals(Section.Decimals);
    FillDigits(Section, decimal.Integer(), decimal.Fraction(), general, Out);
}

// The digits of a number that is not whole, one before the comma: "1,23E-04".
void TNumberFormat::ShowScientific(const TSection &Section, TShownDecimal &Decimal, QString &Out)
{
    Decimal.RoundToSignificant(1 + Section.Decimals);
    // Fills up a shorter run of digits: "5" with two decimals becomes "500" and shows as "5,00".
    const QString digits = Decimal.Significant().leftJustified(1 + Section.Decimals, QLatin1Char('0'));
    Out += digits.left(1);
    if (Section.Decimals > 0)
        Out += DecimalComma + digits.mid(1);
    // Read after the rounding, which can raise it: 0.09996 at three digits is 0.100.
    const int exponent = Decimal.Exponent();
    Out += QLatin1String(exponent < 0 ? "E-" : "E+") + Padded(std::abs(exponent), 2);
}

// The digits fill the integer placeholders from the right; the leftmost one takes all digits left over.
void TNumberFormat::FillDigits(const TSection &Section, QStringView Digits, QStringView Fraction,
                               QStringView Value, QString &Out)
{
    const int placeholders = Section.IntegerPlaceholders;
    QString grouped;
    // Zeros are added before grouping so that they are grouped too: 5 under "0,000" becomes "0005"
    // and then 0 005.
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
        case TToken::TextPlaceholder:
            Out += Value;
            break;
        case TToken::Point:
            // A code such as ".00" has no place for the integer digits, so they go out before the
            // comma: 12.5 shows "12,50".
            if (placeholders == 0)
                Out += Digits.isEmpty() ? QStringView(u"0") : Digits;
            Out += DecimalComma;
            afterPoint = true;
            break;
        case TToken::Digit:
            if (afterPoint) {
                // A fraction "5" gives "50" under "0.00" but stays "5" under "0.0#", where the
                // last placeholder adds nothing.
                if (fractionIndex < Fraction.size())
                    Out += Fraction[fractionIndex];
                else
                    AppendFiller(Out, token.Unit);
                ++fractionIndex;
            } else if (Section.Grouping) {
                // The first placeholder writes the whole grouped number and the others nothing.
                // Under "#,###" zero has no digits, and the first '#' leaves it blank.
                if (integerIndex++ == 0) {
                    if (grouped.isEmpty())
                        AppendFiller(Out, token.Unit);
                    else
                        Out += grouped;
                }
            } else {
                // "1234567" under "00-00" has four placeholders: the first takes "1234", the
                // others 5, 6 and 7, giving "12345-67". For "7" at is negative three times, so
                // zeros fill in and the result is "00-07".
                const int fromRight = placeholders - 1 - integerIndex;
                const qsizetype at = Digits.size() - 1 - fromRight;
                if (integerIndex == 0 && at > 0)
                    Out += Digits.left(at + 1);
                else if (at >= 0)
                    Out += Digits[at];
                else
                    AppendFiller(Out, token.Unit);
                ++integerIndex;
            }
            break;
        case TToken::Time:
        case TToken::Date:
            break;
        }
    }
}

// A date as dd.MM.yyyy; a time part by part as the code writes it, hours of the day unless elapsed.
void TNumberFormat::ShowDateTime(const TSection &Section, double Serial, bool Date1904, QString &Out)
{
    qint64 scale = 1;
    for (int i = 0; i < Section.SecondDigits; ++i)
        scale *= 10;
    const qint64 perDay = 86400 * scale;
    // The serial is rounded once, to the smallest unit shown, and all parts come from that total.
    // 0.999999 is 86399.9 seconds and rounds to a full day, so it shows 00:00:00 and not 23:59:60.
    const qint64 total = std::llround(Serial * double(perDay));
    const qint64 days = total / perDay, ofDay = total % perDay;
    if (Section.Date) {
        // The 1900 date system counts a 29 February 1900 that never was: serials before it start a day later.
        const QDate base = Date1904      ? QDate(1904, 1, 1)
                           : Serial < 61 ? QDate(1899, 12, 31)
                                         : QDate(1899, 12, 30);
        // Serial 1 is 31.12.1899 plus one day, 01.01.1900; serial 61 counts from 30.12.1899 and
        // gives 01.03.1900.
        Out += base.addDays(days).toString(QStringLiteral("dd.MM.yyyy"));
        if (!Section.Time)
            return;
        Out += QLatin1Char(' ');
    }
    // Counts the days too, for elapsed parts: 1.5 shows 36 under "[h]", but 12 under "h", which
    // uses the day's remainder.
    const qint64 seconds = total / scale;
    const qint64 hours = ofDay / scale / 3600;
    // The AM/PM mark may come after the hours, so it is looked for before any part is written.
    bool twelve = false;
    int first = -1, last = -1;
    for (int i = 0; i < Section.Tokens.size(); ++i)
        if (Section.Tokens[i].Kind == TToken::Time) {
            twelve = twelve || Section.Tokens[i].Unit == QLatin1Char('a');
            first = first < 0 ? i : first;
            last = i;
        }
    // After a date only the stretch from the first to the last time part is written, so the
    // slashes of "m/d/yy h:mm" do not show. Without a date, literals before and after the time are
    // kept.
    for (int i = Section.Date ? first : 0; i <= (Section.Date ? last : int(Section.Tokens.size()) - 1); ++i) {
        const TToken &token = Section.Tokens[i];
        if (token.Kind == TToken::Literal) {
            Out += token.Text;
            continue;
        }
        if (token.Kind != TToken::Time)
            continue;
        const int width = std::max(token.Width, 1);
        switch (token.Unit.unicode()) {
        case 'h':
            // On a twelve-hour clock 0 becomes 12, 12 stays 12 and 13 becomes 1.
            Out += Padded(token.Elapsed ? seconds / 3600 : twelve ? (hours + 11) % 12 + 1 : hours, width);
            break;
        case 'm':
            Out += Padded(token.Elapsed ? seconds / 60 : seconds / 60 % 60, width);
            break;
        case 's':
            Out += Padded(token.Elapsed ? seconds : seconds % 60, width);
            break;
        case 'f':
            // Width keeps leading zeros: 7 hundredths show as ",07".
            Out += DecimalComma + Padded(total % scale, token.Width);
            break;
        case 'a': {
            const qsizetype slash = token.Text.indexOf(QLatin1Char('/'));
            Out += hours < 12 ? token.Text.left(slash) : token.Text.mid(slash + 1);
            break;
        }
        }
    }
}

// Shows text by the section kept for it: "abc" under "@ kg" gives "abc kg". An empty fourth
// section, as in "0;0;0;", has no tokens, so the text is not shown at all.
void TNumberFormat::AppendText(QStringView Text, QString &Out) const
{
    for (const TToken &token : TextPart.Tokens)
        if (token.Kind == TToken::Literal)
            Out += token.Text;
        else if (token.Kind == TToken::TextPlaceholder)
            Out += Text;
}
