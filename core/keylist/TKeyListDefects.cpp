/*
 * Turns single faults of a key file or text key list into Russian messages. Readers run the checks
 * of TKeyListFormat first and pass one flag here together with the values that were checked. The
 * switches compare whole values, so a mask of several flags would end in the default branch, which
 * words the one flag without a case of its own. Numbers that a flag does not carry, such as the
 * extra bytes or the expected checksum, are worked out again here.
 */
#include "core/keylist/TKeyListDefects.h"

#include "core/base/TOutsideText.h"

namespace {

// Width pads but does not cut: 10 gives 0x0a, and 300 gives 0x12c.
QString Hex(quint32 Value, int Width = 2)
{
    return QStringLiteral("0x") + QString::number(Value, 16).rightJustified(Width, QLatin1Char('0'));
}

} // namespace

// A UTF-8 character takes at most four bytes, so the kept bytes of valid text hold at least one
// character more than MaxShown.
static_assert(TKeyListDefects::KeptLineBytes == 4 * (TOutsideText::MaxShown + 1),
              "a kept line is enough to show it");

QString TKeyListDefects::HeaderCut(qint64 Size)
{
    return QStringLiteral("Файл короче заголовка: %1 байт из %2").arg(Size).arg(TKeyListFormat::HeaderSize);
}

QString TKeyListDefects::HeaderFault(int Fault, const TKeyListFormat::THeader &Header)
{
    switch (Fault) {
    case TKeyListFormat::WrongRecordSize:
        return QStringLiteral("Размер записи в заголовке %1, ожидался %2")
            .arg(Header.RecordSize)
            .arg(KeyRecordSize);
    case TKeyListFormat::WrongVersion:
        return QStringLiteral("Поле версии в заголовке %1, ожидалось %2")
            .arg(Header.Version)
            .arg(TKeyListFormat::Version);
    default:
        return QStringLiteral("Резервные байты заголовка (смещения 20-147) не нулевые");
    }
}

// Bytes past the records the header counts are extra, not the rest of a cut record.
QString TKeyListDefects::LengthFault(int Fault, qint64 Body, quint32 Count)
{
    switch (Fault) {
    case TKeyListFormat::ExtraBytes:
        // With 16-byte records, a Body of 40 and a Count of 2 give 40 - 32 = 8 extra bytes. The
        // product is taken in 64 bits because a Count from a damaged header could overflow 32.
        return QStringLiteral(
                   "Файл длиннее, чем говорит число записей в заголовке (%1): лишних байт в конце: %2")
            .arg(Count)
            .arg(Body - qint64(Count) * KeyRecordSize);
    case TKeyListFormat::CutRecord:
        return QStringLiteral("Файл обрезан: последняя запись неполная (%1 байт из %2)")
            .arg(Body % KeyRecordSize)
            .arg(KeyRecordSize);
    default:
        return QStringLiteral("Число записей в заголовке %1, в файле %2")
            .arg(Count)
            .arg(Body / KeyRecordSize);
    }
}

QString TKeyListDefects::RecordFault(int Fault, const TKeyRecord &Record, qint64 Number)
{
    // The record seen as bytes: the checksum runs over them, and the offset named below counts
    // from the type byte as 0.
    const auto *bytes = reinterpret_cast<const quint8 *>(&Record);
    switch (Fault) {
    case TKeyListFormat::WrongCheckSum:
        return QStringLiteral("Запись %1: неверная контрольная сумма %2, ожидалась %3")
            .arg(Number)
            .arg(Hex(Record.CheckSum), Hex(CalcCheckSum(bytes, TKeyListFormat::CheckedBytes)));
    case TKeyListFormat::ReservedByteSet:
        return QStringLiteral("Запись %1: резервный байт %2 не нулевой")
            .arg(Number)
            .arg(Hex(Record.Reserved));
    case TKeyListFormat::UnknownType:
        return QStringLiteral("Запись %1: неизвестный тип ключа %2").arg(Number).arg(Record.Type);
    case TKeyListFormat::NotDigits:
        return QStringLiteral("Запись %1: в номере не только цифры").arg(Number);
    default: {
        // Looks for the first nonzero byte after the key, from offset 6 for a key of five digits
        // and from 9 for a hexadecimal one. The loop needs no test of byte 13, the last one
        // checked: when all before it are zero, the fault can only be there.
        int i = Record.Type == ktDigits ? 1 + Record.DigitCount() : TKeyListFormat::CodeEnd;
        while (i < 13 && bytes[i] == 0)
            ++i;
        return QStringLiteral("Запись %1: байт %2 после ключа не нулевой").arg(Number).arg(i);
    }
    }
}

QString TKeyListDefects::BadLine(qint64 Number, const QByteArray &Text)
{
    // The foreign text goes in last, so a percent sign and digit in it are not taken for a place
    // to fill.
    return QStringLiteral("Строка %1: неверный формат «%2»")
        .arg(Number)
        .arg(TOutsideText::Shown(QString::fromUtf8(Text)));
}

QString TKeyListDefects::UnknownLineType(qint64 Number, quint8 Type)
{
    return QStringLiteral("Строка %1: неизвестный тип ключа %2").arg(Number).arg(Type);
}

QString TKeyListDefects::NoCrLf(qint64 Number)
{
    return QStringLiteral("Строка %1: не заканчивается на CR LF").arg(Number);
}

QString TKeyListDefects::NotRead(const QString &FileName, const QString &Defect)
{
    // The defect follows a colon, hence its small first letter. Both strings go into one arg call,
    // so a file name that holds %2 stays as it is.
    return QStringLiteral("Файл %1 не прочитан: %2").arg(FileName, Defect.left(1).toLower() + Defect.mid(1));
}
