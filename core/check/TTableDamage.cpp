#include "core/check/TTableDamage.h"

#include <QStringList>

namespace {

// Russian takes the singular after 1, 21, 31, ..., but not after 11.
bool TakesSingular(int Count) { return Count % 10 == 1 && Count % 100 != 11; }

// The number with the form of the word that follows it: 1 ключ, 2 ключа, 5 ключей, 11 to 14 as 5.
QString Counted(int Count, const QString &One, const QString &Few, const QString &Many)
{
    const int tens = Count % 100;
    const int units = Count % 10;
    const bool few = units >= 2 && units <= 4 && (tens < 12 || tens > 14);
    return QString::number(Count) + QLatin1Char(' ') + (TakesSingular(Count) ? One : few ? Few : Many);
}

} // namespace

TTableDamage::TTableDamage(const TKeyCheck &Check)
{
    for (const TKeyFinding &finding : Check.Findings) {
        switch (finding.Kind) {
        case TKeyFinding::Unreadable:
            ++Unreadable;
            break;
        case TKeyFinding::Scientific:
            ++Scientific;
            break;
        case TKeyFinding::ShiftedColumns:
            ++ShiftedColumns;
            break;
        case TKeyFinding::PhoneWithoutPlus:
            ++PhoneWithoutPlus;
            break;
        case TKeyFinding::Duplicate: // dropped, the first one stays
        case TKeyFinding::Short:     // only possibly lost its leading zeros
            break;
        }
    }
}

QString TTableDamage::Question() const
{
    QStringList lines;
    if (Unreadable > 0)
        lines << QStringLiteral("В таблице %1: %2")
                     .arg(Counted(Unreadable, QStringLiteral("нечитаемый ключ"),
                                  QStringLiteral("нечитаемых ключа"), QStringLiteral("нечитаемых ключей")),
                          TakesSingular(Unreadable) ? QStringLiteral("он будет записан как 0.")
                                                    : QStringLiteral("они будут записаны как 0."));
    if (Scientific > 0)
        lines << QStringLiteral("В таблице %1 в экспоненциальной записи: электронная таблица испортила %2")
                     .arg(Counted(Scientific, QStringLiteral("число"), QStringLiteral("числа"),
                                  QStringLiteral("чисел")),
                          TakesSingular(Scientific) ? QStringLiteral("этот ключ.")
                                                    : QStringLiteral("эти ключи."));
    if (ShiftedColumns > 0)
        lines << QStringLiteral("В таблице %1 со сдвинутыми столбцами: вместо ключа прочитано другое поле.")
                     .arg(Counted(ShiftedColumns, QStringLiteral("строка"), QStringLiteral("строки"),
                                  QStringLiteral("строк")));
    if (PhoneWithoutPlus > 0)
        lines << QStringLiteral("В таблице %1 без «+»: %2")
                     .arg(Counted(PhoneWithoutPlus, QStringLiteral("номер телефона"),
                                  QStringLiteral("номера телефонов"), QStringLiteral("номеров телефонов")),
                          TakesSingular(PhoneWithoutPlus)
                              ? QStringLiteral("он будет записан как шестнадцатеричный ключ.")
                              : QStringLiteral("они будут записаны как шестнадцатеричные ключи."));
    lines << QString()
          << QStringLiteral(
                 "Набор ключей УОО Торвик будет заменен и этими ключами. Записать таблицу всё равно?");
    return lines.join(QLatin1Char('\n'));
}
