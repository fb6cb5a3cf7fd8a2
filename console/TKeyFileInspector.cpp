#include "TKeyFileInspector.h"

#include "keydata/TKeyDataUtil.h"

#include <QDateTime>
#include <QJsonArray>
#include <QRegularExpression>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <numeric>

namespace {

const int HeaderSize = 148;
const quint32 Signature = 0x7A340823;
const QByteArray SignatureBytes("\x23\x08\x34\x7A", 4);

QString Hex(quint32 Value, int Width = 2)
{
    return QStringLiteral("0x") + QString::number(Value, 16).rightJustified(Width, QLatin1Char('0'));
}

bool KnownType(quint8 Type)
{
    return Type == ktOneWire || Type == ktWiegand || Type == ktDigits || Type == ktKeyFob;
}

QString TypeName(quint8 Type)
{
    switch (Type) {
    case ktOneWire:
        return QStringLiteral("1-Wire");
    case ktWiegand:
        return QStringLiteral("Wiegand");
    case ktDigits:
        return QStringLiteral("номер");
    case ktKeyFob:
        return QStringLiteral("Брелок");
    default:
        return QStringLiteral("неизвестный");
    }
}

QString KeyText(const TKeyRecord &Record)
{
    const QByteArray line = TKeyDataUtil::TextLine(Record);
    return QString::fromLatin1(line.mid(line.indexOf(' ') + 1).chopped(2));
}

} // namespace

void TKeyFileInspector::Inspect(const QString &FileName, const QByteArray &Bytes)
{
    Keys.clear();
    Problems.clear();
    FileHeader = THeader();
    FileFormat =
        Bytes.startsWith(SignatureBytes) || FileName.endsWith(QLatin1String(".tvk"), Qt::CaseInsensitive)
            ? KeyFile
            : TextList;
    if (FileFormat == KeyFile)
        InspectKeyFile(Bytes);
    else
        InspectTextList(Bytes);
}

void TKeyFileInspector::InspectKeyFile(const QByteArray &Bytes)
{
    if (Bytes.size() < HeaderSize) {
        Problems << QStringLiteral("Файл короче заголовка: %1 байт из %2").arg(Bytes.size()).arg(HeaderSize);
        return;
    }
    const char *data = Bytes.constData();
    FileHeader = {qFromLittleEndian<quint32>(data), qFromLittleEndian<quint32>(data + 4),
                  qFromLittleEndian<quint32>(data + 8), qFromLittleEndian<quint32>(data + 12),
                  qFromLittleEndian<quint32>(data + 16)};
    if (FileHeader.Signature != Signature)
        Problems << QStringLiteral("Неверная сигнатура %1, ожидалась %2")
                        .arg(Hex(FileHeader.Signature, 8), Hex(Signature, 8));
    if (FileHeader.RecordSize != quint32(KeyRecordSize))
        Problems << QStringLiteral("Размер записи в заголовке %1, ожидался %2")
                        .arg(FileHeader.RecordSize)
                        .arg(KeyRecordSize);
    if (FileHeader.Version != 1)
        Problems << QStringLiteral("Поле версии в заголовке %1, ожидалось 1").arg(FileHeader.Version);
    if (Bytes.mid(20, HeaderSize - 20).count('\0') != HeaderSize - 20)
        Problems << QStringLiteral("Резервные байты заголовка (смещения 20-147) не нулевые");
    const int body = Bytes.size() - HeaderSize;
    if (body % KeyRecordSize != 0)
        Problems << QStringLiteral("Файл обрезан: последняя запись неполная (%1 байт из %2)")
                        .arg(body % KeyRecordSize)
                        .arg(KeyRecordSize);
    const int count = body / KeyRecordSize;
    if (FileHeader.Count != quint32(count))
        Problems
            << QStringLiteral("Число записей в заголовке %1, в файле %2").arg(FileHeader.Count).arg(count);
    for (int i = 0; i < count; ++i) {
        TKeyRecord record;
        memcpy(&record, data + HeaderSize + i * KeyRecordSize, KeyRecordSize);
        Keys.append(record);
        CheckRecord(i + 1, record);
    }
    CheckOrder(QStringLiteral("Запись"));
}

void TKeyFileInspector::CheckRecord(int Number, const TKeyRecord &Record)
{
    const auto *bytes = reinterpret_cast<const quint8 *>(&Record);
    const quint8 sum = CalcCheckSum(bytes, 14);
    if (Record.CheckSum != sum)
        Problems << QStringLiteral("Запись %1: неверная контрольная сумма %2, ожидалась %3")
                        .arg(Number)
                        .arg(Hex(Record.CheckSum), Hex(sum));
    if (Record.Reserved != 0)
        Problems << QStringLiteral("Запись %1: резервный байт %2 не нулевой")
                        .arg(Number)
                        .arg(Hex(Record.Reserved));
    if (!KnownType(Record.Type))
        Problems << QStringLiteral("Запись %1: неизвестный тип ключа %2").arg(Number).arg(Record.Type);
    const int from = Record.Type == ktDigits ? 1 + Record.DigitCount() : 9;
    for (int i = from; i < 14; ++i)
        if (bytes[i] != 0) {
            Problems << QStringLiteral("Запись %1: байт %2 после ключа не нулевой").arg(Number).arg(i);
            break;
        }
}

void TKeyFileInspector::InspectTextList(const QByteArray &Bytes)
{
    static const QRegularExpression digitsLine(QStringLiteral("^4 (\\d{0,12})$"));
    static const QRegularExpression codeLine(QStringLiteral("^(\\d{1,3}) ([0-9a-f]{16})$"));
    const QList<QByteArray> lines = Bytes.split('\n');
    const int count = Bytes.endsWith('\n') ? lines.size() - 1 : lines.size();
    for (int i = 0; i < count; ++i) {
        QByteArray line = lines[i];
        const int number = i + 1;
        if (!line.endsWith('\r') || i == lines.size() - 1)
            Problems << QStringLiteral("Строка %1: не заканчивается на CR LF").arg(number);
        if (line.endsWith('\r'))
            line.chop(1);
        const QString text = QString::fromLatin1(line);
        const QRegularExpressionMatch digits = digitsLine.match(text);
        const QRegularExpressionMatch code = codeLine.match(text);
        if (digits.hasMatch()) {
            Keys.append(TKeyDataUtil::MakeKey(ktDigits, digits.captured(1)));
        } else if (code.hasMatch() && code.captured(1).toInt() != ktDigits &&
                   code.captured(1).toInt() < 256) {
            Keys.append(TKeyDataUtil::MakeKey(code.captured(1).toInt(), code.captured(2)));
            if (!KnownType(Keys.constLast().Type))
                Problems << QStringLiteral("Строка %1: неизвестный тип ключа %2")
                                .arg(number)
                                .arg(code.captured(1));
        } else {
            Problems << QStringLiteral("Строка %1: неверный формат «%2»").arg(number).arg(text.left(60));
            Keys.append(TKeyRecord()); // keeps record numbers equal to line numbers
        }
    }
    CheckOrder(QStringLiteral("Строка"));
}

// Every record must come after the one before it; equal records are named with the first of them.
void TKeyFileInspector::CheckOrder(const QString &Unit)
{
    for (int i = 1; i < Keys.size(); ++i)
        if (Keys[i] < Keys[i - 1])
            Problems << QStringLiteral("%1 %2 стоит не по порядку: меньше предыдущей").arg(Unit).arg(i + 1);
    QVector<int> order(Keys.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [this](int A, int B) { return Keys[A] < Keys[B]; });
    int runStart = 0; // the first record, in file order, of a run of equal records
    for (int i = 1; i < order.size(); ++i) {
        if (!(Keys[order[runStart]] == Keys[order[i]])) {
            runStart = i;
            continue;
        }
        Problems << QStringLiteral("%1 %2 повторяет %3 %4")
                        .arg(Unit)
                        .arg(order[i] + 1)
                        .arg(Unit.toLower())
                        .arg(order[runStart] + 1);
    }
}

QStringList TKeyFileInspector::Summary(const QString &FileName) const
{
    QStringList lines{QStringLiteral("Файл: ") + FileName};
    if (FileFormat == TextList) {
        lines << QStringLiteral("Формат: текстовый список ключей")
              << QStringLiteral("Записей: %1").arg(Keys.size());
        return lines;
    }
    lines << QStringLiteral("Формат: файл ключей для FTP")
          << QStringLiteral("Сигнатура: ") + Hex(FileHeader.Signature, 8)
          << QStringLiteral("Размер записи: %1").arg(FileHeader.RecordSize)
          << QStringLiteral("Версия: %1").arg(FileHeader.Version)
          << QStringLiteral("Записей в заголовке: %1, в файле: %2").arg(FileHeader.Count).arg(Keys.size())
          << QStringLiteral("Время записи: ") +
                 QDateTime::fromSecsSinceEpoch(FileHeader.Time, Qt::UTC)
                     .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
                 QStringLiteral(" UTC");
    return lines;
}

QJsonObject TKeyFileInspector::ToJson(const QString &FileName) const
{
    QJsonArray records;
    for (const TKeyRecord &record : Keys)
        records.append(QJsonObject{{QStringLiteral("type"), record.Type},
                                   {QStringLiteral("typeName"), TypeName(record.Type)},
                                   {QStringLiteral("key"), KeyText(record)}});
    QJsonObject json{
        {QStringLiteral("file"), FileName},
        {QStringLiteral("format"), FileFormat == KeyFile ? QStringLiteral("tvk") : QStringLiteral("text")},
        {QStringLiteral("records"), records},
        {QStringLiteral("defects"), QJsonArray::fromStringList(Problems)}};
    if (FileFormat == KeyFile)
        json.insert(QStringLiteral("header"),
                    QJsonObject{{QStringLiteral("signature"), Hex(FileHeader.Signature, 8)},
                                {QStringLiteral("recordSize"), qint64(FileHeader.RecordSize)},
                                {QStringLiteral("version"), qint64(FileHeader.Version)},
                                {QStringLiteral("count"), qint64(FileHeader.Count)},
                                {QStringLiteral("time"), qint64(FileHeader.Time)}});
    return json;
}
