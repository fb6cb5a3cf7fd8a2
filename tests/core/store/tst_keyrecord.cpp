// The key record, its ordering and equality, and the parser of key texts.
#include "TTestSupport.h"
#include "core/store/TKeyDataUtil.h"

#include <QRandomGenerator>
#include <QtTest>

// Checks key records byte for byte and as members of a sorted list: checksum, text-to-record
// conversion, number reading, comparison and list building. A slot ending in _data fills the rows
// for the test of the same name, so its columns and that test's QFETCH calls must agree in name
// and type. Quick paths are set against plain references on random input: the record's own sum
// against CalcCheckSum, ReadNumber against QtReading, AssignKeys against repeated InsertKey. The
// generators have fixed seeds, so a failing input comes back on the next run. The metatype
// declaration lets a record stand in a data column.
Q_DECLARE_METATYPE(TKeyRecord)

namespace {

// Raw memory of the record, checksum and reserved byte included. This is stricter than operator==,
// which takes records with different bytes for equal.
QByteArray Bytes(const TKeyRecord &R) { return QByteArray(reinterpret_cast<const char *>(&R), 16); }

QByteArray Hex(const char *Spaced) { return QByteArray::fromHex(QByteArray(Spaced).replace(' ', "")); }

TKeyRecord Key(int Type, const QString &Text) { return TKeyDataUtil::MakeKey(Type, Text); }

// Sets the value without going through a text. The checksum comes last because it covers the type
// and the digit bytes written before it.
TKeyRecord CodeKey(int Type, quint64 Code)
{
    TKeyRecord r;
    r.Type = quint8(Type);
    r.SetCode(Code);
    r.UpdateCheckSum();
    return r;
}

} // namespace

// Having Q_OBJECT in a .cpp file is the reason for the .moc include at the end; without it the
// class's meta-object code would not be linked.
class TstKeyRecord : public QObject
{
    Q_OBJECT
private slots:
    void checksum();
    void makeKey_data();
    void makeKey();
    void readNumber_data();
    void readNumber();
    void readNumberMatchesQt();
    void ordering_data();
    void ordering();
    void insertKeepsFirstOfEqual();
    void assignMatchesInsertion_data();
    void assignMatchesInsertion();
    void assignReportsDuplicates();
};

void TstKeyRecord::checksum()
{
    // With no bytes the sum is its starting value, 0x55.
    QCOMPARE(CalcCheckSum(nullptr, 0), quint8(0x55));
    const quint8 data[] = {0xFF, 0xFF, 0x01};
    // The sum keeps 8 bits: 0x55 + 0xFF + 0xFF + 0x01 is 0x254, so 0x54 is left.
    QCOMPARE(CalcCheckSum(data, 3), quint8(0x55 + 0xFF + 0xFF + 0x01));
    // The record's own sum, a word at a time: the same for any bytes, the largest ones too.
    QRandomGenerator random(7);
    // Round 0 has digit bytes of 0x00, round 1 of 0xFF, the others random ones. Bytes of 0xFF make
    // the largest carries, which a word-wise sum must not lose or let spill into a neighbouring
    // byte.
    for (int i = 0; i < 2000; ++i) {
        TKeyRecord r;
        for (quint8 &byte : r.Digits)
            byte = i < 2 ? quint8(0xFF * i) : quint8(random.bounded(256));
        r.Type = r.Digits[0];
        // The reserved byte lies outside the 14 summed bytes, so a value other than zero here
        // shows that the record's own sum leaves it out.
        r.Reserved = r.Digits[1];
        r.UpdateCheckSum();
        QCOMPARE(r.CheckSum, CalcCheckSum(reinterpret_cast<const quint8 *>(&r), 14));
    }
}

void TstKeyRecord::makeKey_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<bool>("readable");

    // The number 0xABC is stored lowest byte first, as BC 0A. The checksum is 0x55 + 0x01 + 0xBC +
    // 0x0A = 0x11C, cut to 1C.
    QTest::newRow("1-Wire abc") << 1 << "abc" << Hex("01 BC 0A 00 00 00 00 00 00 00 00 00 00 00 1C 00")
                                << true;
    // Type 4 keeps ASCII digits instead of a number and skips what is no digit: 0x55 + 0x04 + 0x31
    // + 0x32 + 0x33 = 0xEF.
    QTest::newRow("digits with hyphens")
        << 4 << "1-2-3" << Hex("04 31 32 33 00 00 00 00 00 00 00 00 00 00 EF 00") << true;
    // An unreadable text still gives a record of its type, with zero digits and a matching
    // checksum (0x55 + 0x05 = 0x5A). The flag alone tells it from a true value of 0.
    QTest::newRow("fob not hex") << 5 << "xyz" << Hex("05 00 00 00 00 00 00 00 00 00 00 00 00 00 5A 00")
                                 << false;
    QTest::newRow("upper-case hex") << 1 << "ABC" << Hex("01 BC 0A 00 00 00 00 00 00 00 00 00 00 00 1C 00")
                                    << true;
    QTest::newRow("empty hex") << 3 << "" << Hex("03 00 00 00 00 00 00 00 00 00 00 00 00 00 58 00") << false;
    QTest::newRow("empty digits") << 4 << "" << Hex("04 00 00 00 00 00 00 00 00 00 00 00 00 00 59 00")
                                  << false;
    // Digits after the twelfth are dropped, which leaves the thirteenth digit byte zero.
    QTest::newRow("15 digits keep 12")
        << 4 << "123456789012345" << Hex("04 31 32 33 34 35 36 37 38 39 30 31 32 00 C9 00") << true;
    QTest::newRow("punctuation between digits")
        << 4 << "+7 (123) 45" << Hex("04 37 31 32 33 34 35 00 00 00 00 00 00 00 8F 00") << true;
    // Digits of other scripts are stored as the ASCII digits of their values, so a device can match them.
    QTest::newRow("arabic-indic digits") << 4 << QString::fromUtf8("+\u0661\u0662\u0663")
                                         << Hex("04 31 32 33 00 00 00 00 00 00 00 00 00 00 EF 00") << true;
    QTest::newRow("full-width digits") << 4 << QString::fromUtf8("+\uFF11\uFF12\uFF13")
                                       << Hex("04 31 32 33 00 00 00 00 00 00 00 00 00 00 EF 00") << true;
    // The escape takes four hex digits, so the text is 1, U+A900, 2. That middle digit has the
    // value 0 and a low byte of 0x00; code looking at the low byte alone would take it for a NUL.
    QTest::newRow("digit zero with a zero low byte")
        << 4 << QString::fromUtf8("1\uA9002") << Hex("04 31 30 32 00 00 00 00 00 00 00 00 00 00 EC 00")
        << true;
    // U+1D7CE is a pair of surrogates in UTF-16, and neither unit counts as a digit, so 1 and 2
    // remain.
    QTest::newRow("digits outside the BMP are no digits")
        << 4 << QString::fromUtf8("1\U0001D7CE2") << Hex("04 31 32 00 00 00 00 00 00 00 00 00 00 00 BC 00")
        << true;
    // The value needs more than 64 bits. It is refused as a whole, not cut to its low 16 digits.
    QTest::newRow("17 hex digits") << 3 << "1ffffffffffffffff"
                                   << Hex("03 00 00 00 00 00 00 00 00 00 00 00 00 00 58 00") << false;
    // Unlike in a type 4 text, a hyphen is not skipped here: the result is unreadable, not 0xABCD.
    QTest::newRow("hyphen inside hex")
        << 3 << "ab-cd" << Hex("03 00 00 00 00 00 00 00 00 00 00 00 00 00 58 00") << false;
    QTest::newRow("64-bit value") << 3 << "0102030405060708"
                                  << Hex("03 08 07 06 05 04 03 02 01 00 00 00 00 00 7C 00") << true;
    QTest::newRow("type uses low 8 bits")
        << 0x101 << "abc" << Hex("01 BC 0A 00 00 00 00 00 00 00 00 00 00 00 1C 00") << true;
}

void TstKeyRecord::makeKey()
{
    QFETCH(int, type);
    QFETCH(QString, text);
    QFETCH(QByteArray, record);
    QFETCH(bool, readable);
    // Starts as the opposite of the expected flag, so a call that leaves it unset fails the test.
    bool wasReadable = !readable;
    QCOMPARE(Bytes(TKeyDataUtil::MakeKey(type, text, &wasReadable)).toHex(' '), record.toHex(' '));
    QCOMPARE(wasReadable, readable);
}

void TstKeyRecord::readNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("base");
    QTest::addColumn<quint64>("value");
    QTest::addColumn<bool>("ok");

    QTest::newRow("hex") << "1aF" << 16 << quint64(0x1af) << true;
    // U+00A0 and U+3000 count as blanks at the ends just as a space and a tab do.
    QTest::newRow("blanks around") << " \t42\u00A0\u3000" << 10 << quint64(42) << true;
    QTest::newRow("blank inside") << "4 2" << 10 << quint64(0) << false;
    QTest::newRow("one plus") << "+7" << 10 << quint64(7) << true;
    QTest::newRow("two plus") << "++7" << 10 << quint64(0) << false;
    QTest::newRow("minus") << "-7" << 10 << quint64(0) << false;
    QTest::newRow("0x prefix") << "0x1f" << 16 << quint64(0x1f) << true;
    QTest::newRow("plus and 0X prefix") << "+0X1F" << 16 << quint64(0x1f) << true;
    QTest::newRow("0x alone") << "0x" << 16 << quint64(0) << false;
    QTest::newRow("0x in base 10") << "0x1" << 10 << quint64(0) << false;
    QTest::newRow("hex letter in base 10") << "1a" << 10 << quint64(0) << false;
    QTest::newRow("largest") << "18446744073709551615" << 10 << ~quint64(0) << true;
    // 2^64 does not fit. The reading must give 0 and false, not a wrapped or clamped value.
    QTest::newRow("one more overflows") << "18446744073709551616" << 10 << quint64(0) << false;
    QTest::newRow("16 hex digits") << "ffffffffffffffff" << 16 << ~quint64(0) << true;
    // Overflow depends on the value, not on the number of digits: there are more than 16 hex
    // digits here, but the value is 1.
    QTest::newRow("leading zeros do not overflow") << "00000000000000000000001" << 16 << quint64(1) << true;
    // The same character is accepted as a digit in a type 4 text; a number takes ASCII digits.
    QTest::newRow("arabic-indic digits are not read")
        << QString::fromUtf8("\u0661") << 10 << quint64(0) << false;
    QTest::newRow("empty") << "" << 16 << quint64(0) << false;
    QTest::newRow("blanks only") << "  " << 16 << quint64(0) << false;
}

void TstKeyRecord::readNumber()
{
    QFETCH(QString, text);
    QFETCH(int, base);
    QFETCH(quint64, value);
    QFETCH(bool, ok);
    bool read = !ok;
    QCOMPARE(TKeyDataUtil::ReadNumber(text, base, &read), value);
    QCOMPARE(read, ok);
    // The same as the toolkit's own reading, which the key texts always went through.
    bool qtRead = !ok;
    QCOMPARE(QtReading(text, base, &qtRead), value);
    QCOMPARE(qtRead, ok);
}

// Random texts from the characters that matter to the number reading: the direct reading must agree
// with QString::toULongLong on every one.
void TstKeyRecord::readNumberMatchesQt()
{
    const QString alphabet =
        QString::fromUtf8("0123456789abcdefxXABCDEFgG+-+ \t.,;%e\u00A0\u2212\u0661\uFF11\u3000");
    QRandomGenerator random(2024);
    for (int i = 0; i < 200000; ++i) {
        QString text;
        // Lengths go from 0 to 23, so empty texts occur as well as numbers past the 20 decimal or
        // 16 hex digits that 64 bits can hold.
        const int length = int(random.bounded(24));
        // Three characters in four come from the first 16 of the alphabet, 0 to 9 and a to f.
        // Drawn evenly from the whole alphabet, few longer texts would be readable numbers.
        for (int c = 0; c < length; ++c)
            text += random.bounded(4) == 0 ? alphabet[int(random.bounded(alphabet.size()))]
                                           : alphabet[int(random.bounded(16))];
        if (random.bounded(8) == 0)
            text.prepend(QStringLiteral("0x"));
        for (const int base : {10, 16}) {
            bool ours = false, qts = false;
            const quint64 value = TKeyDataUtil::ReadNumber(text, base, &ours);
            const quint64 expected = QtReading(text, base, &qts);
            if (value != expected || ours != qts)
                QFAIL(qPrintable(QStringLiteral("\"%1\" in base %2").arg(text).arg(base)));
        }
    }
}

void TstKeyRecord::ordering_data()
{
    QTest::addColumn<TKeyRecord>("a");
    QTest::addColumn<TKeyRecord>("b");
    QTest::addColumn<int>("order"); // -1: a < b, 0: equal, 1: b < a

    // The type decides before the value: 0xFFFF of type 1 still comes before 1 of type 3.
    QTest::newRow("type 1 before type 3 whatever the value") << CodeKey(1, 0xFFFF) << CodeKey(3, 1) << -1;
    QTest::newRow("type 4 before type 5") << Key(4, "9") << CodeKey(5, 0) << -1;
    QTest::newRow("same type by value") << CodeKey(5, 0x10) << CodeKey(5, 0x0F) << 1;
    QTest::newRow("same value equal") << CodeKey(3, 42) << CodeKey(3, 42) << 0;
    // The first value is 2^48, so a comparison of its low 32 or 48 bits would take the two for
    // equal.
    QTest::newRow("wide 1-Wire values differ") << CodeKey(1, 0x1000000000000ull) << CodeKey(1, 0) << 1;
    QTest::newRow("wide fob values differ") << CodeKey(5, 0x100000001ull) << CodeKey(5, 1) << 1;
    QTest::newRow("10 digits whole") << Key(4, "1234567890") << Key(4, "1234567891") << -1;
    // Eleven digits compare by the last ten: both numbers give 1234567890 once the leading 7 or 8
    // is left out.
    QTest::newRow("11 digits by last ten") << Key(4, "71234567890") << Key(4, "81234567890") << 0;
    QTest::newRow("11 digits equal their last ten") << Key(4, "71234567890") << Key(4, "1234567890") << 0;
    // Twelve digits compare by the first ten instead, so the endings 12 and 99 do not count. In
    // the next row the tenth digit differs, 1 against 0.
    QTest::newRow("12 digits by first ten") << Key(4, "123456789012") << Key(4, "123456789099") << 0;
    QTest::newRow("12 digits differ in first ten") << Key(4, "123456789112") << Key(4, "123456789012") << 1;
    QTest::newRow("short before longer") << Key(4, "123") << Key(4, "1234") << -1;
    QTest::newRow("no digits first") << Key(4, "") << Key(4, "0") << -1;
    QTest::newRow("no digits equal") << Key(4, "abc") << Key(4, "") << 0;
    QTest::newRow("checksum ignored") << [] {
        TKeyRecord r = CodeKey(3, 7);
        r.CheckSum = 0;
        return r;
    }() << CodeKey(3, 7) << 0;
}

void TstKeyRecord::ordering()
{
    QFETCH(TKeyRecord, a);
    QFETCH(TKeyRecord, b);
    QFETCH(int, order);
    // Exactly one of the three relations must hold. Sorting and dropping equal records both rest
    // on their agreeing.
    QCOMPARE(a < b, order < 0);
    QCOMPARE(b<a, order> 0);
    QCOMPARE(a == b, order == 0);
}

void TstKeyRecord::insertKeepsFirstOfEqual()
{
    TKeyDataUtil store;
    store.AddKey(4, "71234567890");
    store.AddKey(5, "10");
    store.AddKey(4, "81234567890"); // equal to the first: dropped
    store.AddKey(1, "10");
    store.AddKey(4, "1234567890"); // equal as well
    store.AddKey(5, "10");
    const QVector<TKeyRecord> &keys = store.GetKeys();
    QCOMPARE(keys.size(), 3);
    QCOMPARE(keys[0].Type, quint8(1));
    // The three type 4 records are equal by their last ten digits, and the leading 7 shows that
    // the first one stayed. Reading the digits as a C string relies on the zero byte after them.
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(keys[1].Digits)), QByteArray("71234567890"));
    QCOMPARE(keys[2].Type, quint8(5));
    store.Clear();
    QVERIFY(store.GetKeys().isEmpty());
}

// The fast list building must give exactly what one-by-one insertion gives, also for the first of
// several equal records (which differ in their bytes), for numbers of every length and for records of
// any bytes (as a key file holds them); the list is rebuilt from the sort alone, except for records that
// no key text gives. Few distinct values make long runs of equal keys; values of all 64 bits and numbers of
// random digits make the sort look at every byte of the keys.
void TstKeyRecord::assignMatchesInsertion_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("wideValues");
    QTest::newRow("few distinct values") << 6000 << false;
    QTest::newRow("values of all widths") << 40000 << true;
}

void TstKeyRecord::assignMatchesInsertion()
{
    QFETCH(int, count);
    QFETCH(bool, wideValues);
    QRandomGenerator random(12345);
    QVector<TKeyRecord> records;
    QVector<bool> madeFromText;
    for (int i = 0; i < count; ++i) {
        const int type = QList<int>{1, 3, 4, 5}[int(random.bounded(4))];
        if (random.bounded(5) == 0) { // any bytes, often close to a real record
            TKeyRecord raw = Key(type, QString::number(random.bounded(400)));
            // The checksum is not renewed after this change, and the byte may fall outside the
            // value or be no digit, so the record can be one that MakeKey would not give.
            raw.Digits[random.bounded(13)] = quint8(random.bounded(256));
            if (random.bounded(4) == 0)
                raw.CheckSum ^= 1;
            records.append(raw);
            madeFromText.append(false);
            continue;
        }
        QString text;
        if (type == 4) { // 0 to 13 digits, few distinct ones, so that windows repeat
            const int digits = int(random.bounded(14));
            for (int d = 0; d < digits; ++d)
                text += QChar('0' + int(random.bounded(wideValues || d >= 9 ? 10 : 2)));
        } else if (wideValues) {
            // Shifting a random 64-bit number right by 0 to 63 gives values of every width instead
            // of nearly all wide ones.
            text = QString::number(random.generate64() >> random.bounded(64), 16);
        } else {
            text = QString::number(random.bounded(400), 16);
        }
        records.append(Key(type, text));
        madeFromText.append(true);
    }
    TKeyDataUtil inserted, assigned;
    for (const TKeyRecord &r : records)
        inserted.InsertKey(r);
    QVector<int> asked(records.size(), 0);
    QVector<int> kept;
    // This form fetches records by index through the callback and returns in kept, for each list
    // entry, the index of the record it came from.
    assigned.AssignKeys(
        records.size(),
        [&](int I) {
            ++asked[I];
            return records[I];
        },
        nullptr, &kept);
    QCOMPARE(assigned.GetKeys().size(), inserted.GetKeys().size());
    QCOMPARE(kept.size(), inserted.GetKeys().size());
    for (int i = 0; i < inserted.GetKeys().size(); ++i) {
        QCOMPARE(Bytes(assigned.GetKeys()[i]), Bytes(inserted.GetKeys()[i]));
        QCOMPARE(Bytes(records[kept[i]]), Bytes(inserted.GetKeys()[i]));
    }
    // A record made from a text may be fetched once, as its bytes can be rebuilt from its sort
    // key. Other records may be fetched a second time.
    for (int i = 0; i < records.size(); ++i)
        QVERIFY2(asked[i] == 1 || (asked[i] == 2 && !madeFromText[i]), qPrintable(QString::number(i)));
    // If no record was fetched twice, the input never reached the path for records of arbitrary
    // bytes.
    QVERIFY(std::count(asked.begin(), asked.end(), 2) > 0);
}

void TstKeyRecord::assignReportsDuplicates()
{
    TKeyDataUtil store;
    QVector<TKeyDataUtil::TDuplicate> duplicates;
    QVector<TKeyRecord> records;
    for (const auto &key : {Key(3, "5"), Key(1, "5"), Key(3, "05"), Key(4, "P1"), Key(3, "5")})
        records.append(key);
    store.AssignKeys(records, &duplicates);
    QCOMPARE(store.GetKeys().size(), 3);
    QCOMPARE(duplicates.size(), 2);
    // Both indexes count input records, not list places. Inputs 2 ("05") and 4 ("5") repeat input
    // 0, although the kept key stands second in the sorted list, after the one of type 1.
    QCOMPARE(duplicates[0].Index, 2);
    QCOMPARE(duplicates[0].FirstIndex, 0);
    QCOMPARE(duplicates[1].Index, 4);
    QCOMPARE(duplicates[1].FirstIndex, 0);
}

QTEST_GUILESS_MAIN(TstKeyRecord)
#include "tst_keyrecord.moc"
