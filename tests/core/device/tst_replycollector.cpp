// One device reply as it comes off the line: when it is complete, its bound, its simplified text, and the
// protocol's reading of it.
#include "core/device/TReplyCollector.h"

#include <QtTest>

namespace {

// Cuts a reply into pieces of one byte, as a slow line may deliver it. Empty input gives an empty
// list, so a test fed from it would make no Add call.
QList<QByteArray> Bytewise(const QByteArray &Bytes)
{
    QList<QByteArray> pieces;
    for (const char byte : Bytes)
        pieces.append(QByteArray(1, byte));
    return pieces;
}

// "#OK Записано, ёмкость 1000" as the device sends it, in Windows-1251.
const QByteArray CyrillicReply =
    "#OK \xC7\xE0\xEF\xE8\xF1\xE0\xED\xEE, \xB8\xEC\xEA\xEE\xF1\xF2\xFC 1000\r\n";

} // namespace

// Qt Test runs each test once for every row of the _data slot with the same name. Each run builds
// its own TReplyCollector, so no bytes carry over from one row to the next.
class TstReplyCollector : public QObject
{
    Q_OBJECT
private slots:
    void completesOnCrLf_data();
    void completesOnCrLf();
    void babbleEndsAtTheBound_data();
    void babbleEndsAtTheBound();
    void protocolReading_data();
    void protocolReading();
};

void TstReplyCollector::completesOnCrLf_data()
{
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<int>("completesAt"); // the piece whose Add says complete; -1: none
    QTest::addColumn<QString>("simplified");

    QTest::newRow("whole line") << QList<QByteArray>{"#OK\r\n"} << 0 << "#OK";
    QTest::newRow("split line") << QList<QByteArray>{"#", "OK", "\r\n"} << 2 << "#OK";
    // The line end is split over two pieces, so the collector has to match it across Add calls:
    // piece 0 gives false, piece 1 gives true.
    QTest::newRow("CR and LF apart") << QList<QByteArray>{"#OK\r", "\n"} << 1 << "#OK";
    QTest::newRow("line end alone") << QList<QByteArray>{"\r\n"} << 0 << "";
    // A CR LF inside a piece does not complete the reply; the received bytes have to end with it.
    // The inner CR LF and the tab each become one blank and the trailing blanks go, which leaves
    // "#ERR bad key".
    QTest::newRow("CR LF inside, then the end")
        << QList<QByteArray>{"#ERR\r\nbad", "\tkey  \r\n"} << 1 << "#ERR bad key";
    QTest::newRow("blanks around and inside")
        << QList<QByteArray>{" \t #Torvik   1.0 \t\r\n"} << 0 << "#Torvik 1.0";
    // The text of a reply that is not complete can be read too: this row and the next three expect
    // false from each Add and still compare Simplified.
    QTest::newRow("LF alone") << QList<QByteArray>{"#OK\n"} << -1 << "#OK";
    QTest::newRow("CR alone") << QList<QByteArray>{"#OK\r"} << -1 << "#OK";
    QTest::newRow("LF CR") << QList<QByteArray>{"#OK\n", "\r"} << -1 << "#OK";
    // LF has to follow CR directly. Here X stands between them, and the lone CR counts as a blank
    // in the simplified text.
    QTest::newRow("CR, then more") << QList<QByteArray>{"#OK\r", "X\n"} << -1 << "#OK X";
    // The reply has 28 bytes, so the Add that completes it is number 27, the one that brings LF.
    QTest::newRow("Cyrillic byte by byte") << Bytewise(CyrillicReply) << CyrillicReply.size() - 1
                                           << QStringLiteral("#OK Записано, ёмкость 1000");
}

void TstReplyCollector::completesOnCrLf()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(int, completesAt);
    QFETCH(QString, simplified);
    TReplyCollector reply;
    // The result of each Add is compared, so a reply that completes too early fails just as one
    // that completes too late.
    for (int i = 0; i < pieces.size(); ++i)
        QCOMPARE(reply.Add(pieces[i]), i == completesAt);
    QCOMPARE(reply.Simplified(), simplified);
}

void TstReplyCollector::babbleEndsAtTheBound_data()
{
    QTest::addColumn<int>("pieceSize");
    QTest::newRow("a byte at a time") << 1;
    QTest::newRow("pieces of 100") << 100;
    // The very first Add passes the bound here, so the loop in the test body is not entered.
    QTest::newRow("one piece past the bound") << TReplyCollector::MaxReplyChars + 100;
}

// A device that never ends its line is cut off at the bound, and only there.
void TstReplyCollector::babbleEndsAtTheBound()
{
    QFETCH(int, pieceSize);
    // In Windows-1251 one byte is one character, so the bytes counted below can be compared with a
    // bound given in characters.
    const QByteArray piece(pieceSize, '\xE6'); // "ж"
    TReplyCollector reply;
    int added = 0;
    // Inside the loop, added counts the bytes that left the reply incomplete. The check on it also
    // ends the test if Add goes on returning false, which would otherwise loop forever.
    while (!reply.Add(piece)) {
        added += pieceSize;
        QVERIFY2(added < TReplyCollector::MaxReplyChars, "not complete at the bound");
    }
    added += pieceSize;
    QVERIFY2(added - pieceSize < TReplyCollector::MaxReplyChars, "complete only past the bound");
    // The exact length shows that nothing was cut too early and that the surplus was dropped: the
    // last row sends 100 characters more than are expected here.
    QCOMPARE(reply.Simplified(), QString(TReplyCollector::MaxReplyChars, QChar(0x0436)));
}

void TstReplyCollector::protocolReading_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("identity");
    QTest::addColumn<bool>("acknowledged");

    QTest::newRow("#Torvik 1.0") << QByteArray("#Torvik 1.0\r\n") << true << false;
    QTest::newRow("#Torvik alone") << QByteArray("#Torvik\r\n") << true << false;
    QTest::newRow("#Torvik with more") << QByteArray("#Torvik v2.1 sn 1234\r\n") << true << false;
    // The leading blanks are gone before the start of the text is compared, because the readings
    // get the simplified text.
    QTest::newRow("blanks before #Torvik") << QByteArray("  #Torvik 1.0\r\n") << true << false;
    QTest::newRow("#torvik") << QByteArray("#torvik 1.0\r\n") << false << false;
    QTest::newRow("#TORVIK") << QByteArray("#TORVIK 1.0\r\n") << false << false;
    QTest::newRow("Torvik without #") << QByteArray("Torvik 1.0\r\n") << false << false;
    QTest::newRow("# Torvik") << QByteArray("# Torvik 1.0\r\n") << false << false;
    QTest::newRow("text before #Torvik") << QByteArray("XY#Torvik 1.0\r\n") << false << false;
    QTest::newRow("#Torvi") << QByteArray("#Torvi\r\n") << false << false;
    QTest::newRow("#OK") << QByteArray("#OK\r\n") << false << true;
    // The reading looks at how the text starts, not at a whole word, so "#OKAY" counts as
    // acknowledged.
    QTest::newRow("#OKAY") << QByteArray("#OKAY\r\n") << false << true;
    QTest::newRow("blanks before #OK") << QByteArray(" \t #OK\r\n") << false << true;
    QTest::newRow("#OK then Cyrillic") << CyrillicReply << false << true;
    QTest::newRow("#ok") << QByteArray("#ok\r\n") << false << false;
    QTest::newRow("OK without #") << QByteArray("OK\r\n") << false << false;
    // The CR LF inside turns into a blank, giving "#O K". Dropping it instead would join the parts
    // into a false "#OK".
    QTest::newRow("#O K") << QByteArray("#O\r\nK\r\n") << false << false;
    // The bytes CE and CA are the Cyrillic letters that look like Latin O and K; they must not
    // pass for an acknowledgement.
    QTest::newRow("Cyrillic #ОК") << QByteArray("#\xCE\xCA\r\n") << false << false;
    QTest::newRow("text before #OK") << QByteArray("XY#OK\r\n") << false << false;
    QTest::newRow("#ERR") << QByteArray("#ERR\r\n") << false << false;
    QTest::newRow("no reply") << QByteArray("\r\n") << false << false;
}

void TstReplyCollector::protocolReading()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, identity);
    QFETCH(bool, acknowledged);
    TReplyCollector reply;
    // Each row ends with CR LF, so a single Add has to complete the reply before its text is
    // judged.
    QVERIFY(reply.Add(line));
    QCOMPARE(TReplyCollector::IsIdentity(reply.Simplified()), identity);
    QCOMPARE(TReplyCollector::IsAcknowledged(reply.Simplified()), acknowledged);
}

QTEST_GUILESS_MAIN(TstReplyCollector)
#include "tst_replycollector.moc"
