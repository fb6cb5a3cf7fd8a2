// One XML part read from memory: the walk, the text of an element, skipping, and what ends the reading
// (a damaged document, the shared budget, a DOCTYPE, a run past the bound).
#include "core/table/workbook/TXmlPart.h"

#include <QBuffer>
#include <QTemporaryFile>
#include <QtTest>
#include <functional>

namespace {

using TFailure = TXmlPart::TFailure;

// Far above the largest document here (64 MiB), so a test that brings no budget of its own cannot
// end as TooLarge.
const qint64 Plenty = qint64(1) << 40;
// 2^20 units, above the 100000-letter run of the budget test, so a document built without a bound
// cannot end as LineTooLong.
const qint64 WideBound = 1 << 20;
const int Bound = 100; // where a test is about the bound

// Holds a comment, an instruction, text and an empty element, so the two steps must give different
// lists for it; the rows of walk_data follow its order.
const QByteArray WalkedDocument = "<?xml version=\"1.0\"?><r><!--note--><a x=\"1\">one</a><?pi data?>"
                                  "<t>two<b/></t></r>";

// A part over Xml, drawing on a budget of its own or on a shared one.
struct TDocument {
    // OwnBudget is handed on by reference before it is initialised. That holds because the other
    // constructor initialises the members in declaration order, OwnBudget ahead of Part, and only
    // the reference is passed until then.
    explicit TDocument(const QByteArray &Xml, qint64 MaxRunUnits = WideBound)
        : TDocument(Xml, OwnBudget, MaxRunUnits)
    {
    }
    TDocument(const QByteArray &Xml, QAtomicInteger<qint64> &Budget, qint64 MaxRunUnits = WideBound)
        : Part(Source, Budget, MaxRunUnits)
    {
        // Part already refers to Source, which is filled only now. The data must be set before the
        // buffer is opened, because QBuffer refuses setData while open.
        Source.setData(Xml);
        Source.open(QIODevice::ReadOnly);
    }
    // Reads to the end or the failure; all the text seen on the way.
    QString ReadWhole()
    {
        // text() is also filled for comments and DTD tokens, not just for characters. A
        // declaration passed on by the part would therefore show in the result, which the DOCTYPE
        // test relies on.
        QString text;
        while (Part.NextToken())
            text += Part.Xml().text();
        return text;
    }
    // Moves to the next start element of this name.
    bool NextStart(const char *Name)
    {
        // Steps before it compares, so the element the part stands on is not found again, and a
        // second call moves on to a later one.
        while (Part.Next())
            if (Part.IsStart(QLatin1String(Name)))
                return true;
        // Reached when the document ended as well as when the reading failed; Part.Failure() tells
        // the two apart.
        return false;
    }

    // The order of the members matters: Part refers to the budget and to Source, so both are built
    // before it and destroyed after it.
    QAtomicInteger<qint64> OwnBudget{Plenty};
    QBuffer Source;
    TXmlPart Part;
};

// The tokens a walk passes: "<a" and "/a" for elements, text as it is, other kinds by their name.
QStringList Walk(TXmlPart &Part, bool (TXmlPart::*Step)())
{
    // Step is a pointer to member, so one loop serves both Next and NextToken. It steps before it
    // looks, so the token the part already stands on is left out of the list.
    QStringList seen;
    while ((Part.*Step)()) {
        const QXmlStreamReader &xml = Part.Xml();
        if (Part.IsStart())
            seen << QLatin1Char('<') + xml.name().toString();
        else if (xml.isEndElement())
            seen << QLatin1Char('/') + xml.name().toString();
        else if (xml.isCharacters())
            seen << xml.text().toString();
        else
            seen << xml.tokenString();
    }
    return seen;
}

// Repeats a piece as a whole, so a character of several UTF-8 bytes stays intact;
// QByteArray(Count, ch) could repeat a single byte only.
QByteArray Times(const QByteArray &Piece, int Count) { return Piece.repeated(Count); }

// Text as UTF-16, little-endian, with or without its byte order mark.
QByteArray Utf16(const QString &Text, bool Marked = true)
{
    QByteArray bytes(Marked ? "\xFF\xFE" : "");
    // The low byte goes first: U+3E3C becomes 0x3C 0x3E, the bytes of "<>". The high byte is
    // wrapped in a QByteArray so that + joins bytes instead of adding two numbers, and so that a
    // zero byte is kept.
    for (const QChar ch : Text)
        bytes += char(ch.unicode() & 0xFF) + QByteArray(1, char(ch.unicode() >> 8));
    return bytes;
}

// 40021 bytes: 6 + 20000 + 7 + 20000 + 8. The budget rows are computed from size(), so the lengths
// can change without touching them.
const QByteArray FirstPart =
    "<r><t>" + QByteArray(20000, 'a') + "</t><t>" + QByteArray(20000, 'b') + "</t></r>";
// 30014 bytes: 6 + 30000 + 8.
const QByteArray SecondPart = "<r><t>" + QByteArray(30000, 'c') + "</t></r>";

} // namespace

// Needed for the TFailure columns of the data tables and for QFETCH. It must stand at global
// scope, hence outside the unnamed namespace.
Q_DECLARE_METATYPE(TXmlPart::TFailure)

static char *toString(TXmlPart::TFailure Failure) // found by QCOMPARE next to the type
{
    // Indexed by the value of the enumerator, so the names must keep the order of TFailure. An
    // enumerator added there without a name here would index past the array.
    static const char *const Names[] = {"None", "Damaged", "TooLarge", "Doctype", "LineTooLong"};
    // Qt Test frees the returned string with delete[], so it has to be a copy made by qstrdup and
    // not the literal itself.
    return qstrdup(Names[int(Failure)]);
}

// Qt Test runs initTestCase first, then the other slots in turn. A slot with the suffix _data
// fills the table for the slot of the same name, which then runs once for each row and gets its
// values through QFETCH.
class TstXmlPart : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void walk_data();
    void walk();
    void startAndEndAreTold();
    void appendText_data();
    void appendText();
    void skip_data();
    void skip();
    void endedOrDamaged_data();
    void endedOrDamaged();
    void budgetTakesWhatIsRead();
    void budgetIsShared_data();
    void budgetIsShared();
    void pastTheBudgetStopsAtOnce();
    void doctype_data();
    void doctype();
    void runBound_data();
    void runBound();
    void encodings_data();
    void encodings();
    void longRunStopsAtOnce();

private:
    // A member, so the file stays on disk while the DOCTYPE rows point at it; it is removed when
    // the test object is destroyed.
    QTemporaryFile Secret;
};

void TstXmlPart::initTestCase()
{
    // The file gets its name only on opening, and doctype_data builds URLs from that name.
    QVERIFY(Secret.open());
    Secret.write("SECRET-FROM-DISK");
    // Without the flush the text could still sit in the write buffer, and a fetched external
    // entity would come back empty and go unnoticed.
    Secret.flush();
}

void TstXmlPart::walk_data()
{
    QTest::addColumn<bool>("everyToken");
    QTest::addColumn<QStringList>("seen");
    // The empty element <b/> gives a start and an end. Both lists stop at "/r", because the end of
    // the document is told by the step returning false and not by a token.
    QTest::newRow("elements") << false << QStringList{"<r", "<a", "/a", "<t", "<b", "/b", "/t", "/r"};
    QTest::newRow("tokens")
        << true
        << QStringList{"StartDocument", "<r", "Comment", "<a", "one", "/a", "ProcessingInstruction", "<t",
                       "two",           "<b", "/b",      "/t", "/r"};
}

void TstXmlPart::walk()
{
    QFETCH(bool, everyToken);
    QFETCH(QStringList, seen);
    TDocument document(WalkedDocument);
    QVERIFY(!document.Part.Ended());
    QCOMPARE(Walk(document.Part, everyToken ? &TXmlPart::NextToken : &TXmlPart::Next), seen);
    QVERIFY(document.Part.Ended());
    QCOMPARE(document.Part.Failure(), TFailure::None);
    // A part that has ended stays ended: further steps return false and do not start again.
    QVERIFY(!document.Part.Next());
    QVERIFY(!document.Part.NextToken());
}

void TstXmlPart::startAndEndAreTold()
{
    TDocument document("<r><a>x</a></r>");
    TXmlPart &part = document.Part;
    // Two steps: the first stands on <r>, the second on <a>.
    QVERIFY(part.Next() && part.Next());
    QVERIFY(part.IsStart() && part.IsStart(QLatin1String("a")));
    QVERIFY(!part.IsStart(QLatin1String("r")) && !part.IsEnd(QLatin1String("a")));
    // NextToken stops at the text "x", which Next would have passed over; on text neither a start
    // nor an end may be told.
    QVERIFY(part.NextToken() && !part.IsStart() && !part.IsEnd(QLatin1String("a"))); // the text
    QVERIFY(part.Next() && part.IsEnd(QLatin1String("a")));
    QVERIFY(!part.IsStart() && !part.IsEnd(QLatin1String("r")));
    // </r> is still unread, so the document has not ended.
    QVERIFY(!part.Ended());
}

void TstXmlPart::appendText_data()
{
    QTest::addColumn<QByteArray>("element");
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << QByteArray("<t>abc</t>") << "abc";
    QTest::newRow("blanks kept") << QByteArray("<t> a \n b </t>") << " a \n b ";
    QTest::newRow("child elements") << QByteArray("<t>a<b>b<i> c </i></b><br/>d</t>") << "ab c d";
    // The inner </t> must not end the text. Stopping at the first end tag of the same name would
    // give "ab" and leave "c" behind.
    QTest::newRow("nested of the same name") << QByteArray("<t>a<t>b</t>c</t>") << "abc";
    // Inside CDATA nothing is decoded: <b> stays text and &amp; stays five characters.
    QTest::newRow("CDATA") << QByteArray("<t>a<![CDATA[<b>&amp; ]]>c</t>") << "a<b>&amp; c";
    // The last reference is U+1F600, beyond the basic plane, so it must arrive as two UTF-16
    // units.
    QTest::newRow("character references")
        << QByteArray("<t>&#1040;&#x0411;&#128512;</t>") << QString::fromUtf8("АБ\xF0\x9F\x98\x80");
    QTest::newRow("predefined entities") << QByteArray("<t>&amp;&lt;&gt;&quot;&apos;</t>") << "&<>\"'";
    QTest::newRow("comment and instruction left out") << QByteArray("<t>a<!--x--><?p y?>b</t>") << "ab";
    QTest::newRow("empty") << QByteArray("<t/>") << "";
    QTest::newRow("UTF-8") << QByteArray("<t>Ключ ✓</t>") << QString::fromUtf8("Ключ ✓");
}

void TstXmlPart::appendText()
{
    QFETCH(QByteArray, element);
    QFETCH(QString, text);
    // The <s> around the element and the <n/> after it show where the part stands afterwards: a
    // call that read too far would miss </s> or <n>.
    TDocument document("<r><s>" + element + "</s><n/></r>");
    QVERIFY(document.NextStart("t"));
    // Text already in the string must survive, since AppendText adds to it and does not replace
    // it.
    QString out = QStringLiteral("before:");
    document.Part.AppendText(out);
    QCOMPARE(out, QStringLiteral("before:") + text);
    QVERIFY(document.Part.IsEnd(QLatin1String("t")));
    QVERIFY(document.Part.Next() && document.Part.IsEnd(QLatin1String("s")));
    QVERIFY(document.Part.Next() && document.Part.IsStart(QLatin1String("n")));
}

void TstXmlPart::skip_data()
{
    QTest::addColumn<QByteArray>("skipped");
    QTest::newRow("empty") << QByteArray("<s/>");
    // Three <s> elements inside one another: the skip has to end at the outermost </s>, not at the
    // first end tag of that name.
    QTest::newRow("nested of the same name") << QByteArray("<s a=\"1\"><s><s/>x</s><y>z</y></s>");
    // The <n/> in the comment and in the CDATA section is no element. The walk afterwards may meet
    // only the real one.
    QTest::newRow("text, comment, CDATA") << QByteArray("<s>a<!--<n/>--><![CDATA[<n/>]]><t>b</t></s>");
}

void TstXmlPart::skip()
{
    QFETCH(QByteArray, skipped);
    TDocument document("<r>" + skipped + "<n/></r>");
    QVERIFY(document.NextStart("s"));
    // Called while standing on the start tag, Skip leaves the part on the matching end tag. The
    // walk then steps first, so its list begins with "<n" and not with "/s".
    document.Part.Skip();
    QVERIFY(document.Part.IsEnd(QLatin1String("s")));
    QCOMPARE(Walk(document.Part, &TXmlPart::Next), (QStringList{"<n", "/n", "/r"}));
    QVERIFY(document.Part.Ended());
}

void TstXmlPart::endedOrDamaged_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<TFailure>("failure");
    QTest::newRow("whole") << QByteArray("<?xml version=\"1.0\"?><r><a x=\"1\">t</a></r>") << TFailure::None;
    QTest::newRow("whole, blanks after") << QByteArray("<r/>\n\n") << TFailure::None;
    QTest::newRow("empty") << QByteArray() << TFailure::Damaged;
    QTest::newRow("declaration only") << QByteArray("<?xml version=\"1.0\"?>") << TFailure::Damaged;
    QTest::newRow("cut in a tag") << QByteArray("<r><a x=\"1") << TFailure::Damaged;
    QTest::newRow("cut in text") << QByteArray("<r><t>abc") << TFailure::Damaged;
    QTest::newRow("cut in a comment") << QByteArray("<r><!-- note") << TFailure::Damaged;
    QTest::newRow("root not closed") << QByteArray("<r><a/>") << TFailure::Damaged;
    QTest::newRow("tags crossed") << QByteArray("<r><a></r></a>") << TFailure::Damaged;
    // The first root is closed correctly, so a reading that stopped at its end tag would take the
    // document for whole.
    QTest::newRow("a second root") << QByteArray("<r/><r/>") << TFailure::Damaged;
    QTest::newRow("a bare ampersand") << QByteArray("<r><t>a & b</t></r>") << TFailure::Damaged;
}

void TstXmlPart::endedOrDamaged()
{
    QFETCH(QByteArray, xml);
    QFETCH(TFailure, failure);
    TDocument document(xml);
    document.ReadWhole();
    QCOMPARE(document.Part.Failure(), failure);
    // After a full reading exactly one of the two holds: the part has ended, or it has a failure.
    QCOMPARE(document.Part.Ended(), failure == TFailure::None);
}

void TstXmlPart::budgetTakesWhatIsRead()
{
    const QByteArray xml = "<r><t>" + QByteArray(100000, 'x') + "</t></r>"; // many reads of the source
    QAtomicInteger<qint64> budget(1000000);
    TDocument document(xml, budget);
    document.ReadWhole();
    QVERIFY(document.Part.Ended());
    // The budget falls by the bytes really received: 1000000 - 100014 leaves 899986. Charging the
    // size of each requested read would take more when the last one comes back short.
    QCOMPARE(budget.loadRelaxed(), 1000000 - xml.size());
}

void TstXmlPart::budgetIsShared_data()
{
    QTest::addColumn<qint64>("budget");
    QTest::addColumn<TFailure>("first");
    QTest::addColumn<TFailure>("second");
    const qint64 both = FirstPart.size() + SecondPart.size();
    QTest::newRow("both fit exactly") << both << TFailure::None << TFailure::None;
    // With 70034 bytes the first part takes its 40021, which leaves 30013 for a part of 30014.
    QTest::newRow("the second a byte over") << both - 1 << TFailure::None << TFailure::TooLarge;
    QTest::newRow("the first over, the second has none left")
        << qint64(FirstPart.size() - 1) << TFailure::TooLarge << TFailure::TooLarge;
}

// Two parts of one workbook read at once, in turns, on one budget.
void TstXmlPart::budgetIsShared()
{
    QFETCH(qint64, budget);
    QFETCH(TFailure, first);
    QFETCH(TFailure, second);
    QAtomicInteger<qint64> shared(budget);
    TDocument a(FirstPart, shared), b(SecondPart, shared);
    // Both parts draw on the budget before either is finished, so the shares are interleaved.
    // Finishing a first makes b the one that falls short in the middle row.
    QVERIFY(a.NextStart("t") && b.NextStart("t"));
    a.ReadWhole();
    b.ReadWhole();
    QCOMPARE(a.Part.Failure(), first);
    QCOMPARE(b.Part.Failure(), second);
    // The remainder is checked only where both parts fit: 70035 - 40021 - 30014 = 0. What a failed
    // reading leaves in the budget is not fixed by this test.
    if (second == TFailure::None)
        QCOMPARE(shared.loadRelaxed(), 0);
}

void TstXmlPart::pastTheBudgetStopsAtOnce()
{
    // About 15 MB, since each piece is 15 bytes, against a budget of 100000.
    const QByteArray xml = "<r>" + Times("<c><v>1</v></c>", 1000000) + "</r>";
    QAtomicInteger<qint64> budget(100000);
    TDocument document(xml, budget);
    int elements = 0;
    while (document.Part.Next())
        ++elements;
    QCOMPARE(document.Part.Failure(), TFailure::TooLarge);
    QVERIFY(!document.Part.Ended());
    // The reading must stop near the budget and not run through the source; twice the budget is
    // allowed as slack.
    QVERIFY2(document.Source.pos() < 200000, qPrintable(QString::number(document.Source.pos())));
    // Next counts four steps a piece, two starts and two ends. 100000 bytes hold about 6666
    // pieces, so at most some 26700 steps. At least one step shows that what fits is still handed
    // out before the failure.
    QVERIFY(elements > 0 && elements < 30000);
}

void TstXmlPart::doctype_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<TFailure>("failure");
    const QByteArray use = "<r><t>&e;</t></r>";
    QTest::newRow("DOCTYPE alone") << QByteArray("<!DOCTYPE r><r><t>SECRET</t></r>") << TFailure::Doctype;
    QTest::newRow("after the declaration and a comment")
        << QByteArray("<?xml version=\"1.0\"?><!-- x --><!DOCTYPE r><r><t>SECRET</t></r>")
        << TFailure::Doctype;
    QTest::newRow("internal entity") << "<!DOCTYPE r [<!ENTITY e \"SECRET\">]>" + use << TFailure::Doctype;
    QTest::newRow("external entity") << "<!DOCTYPE r [<!ENTITY e SYSTEM \"" +
                                            QUrl::fromLocalFile(Secret.fileName()).toEncoded() + "\">]>" + use
                                     << TFailure::Doctype;
    QTest::newRow("external subset") << "<!DOCTYPE r SYSTEM \"" +
                                            QUrl::fromLocalFile(Secret.fileName()).toEncoded() + "\">" + use
                                     << TFailure::Doctype;
    // There is no DOCTYPE here, so the failure is the undefined entity itself, which makes the
    // document malformed.
    QTest::newRow("entity never declared") << use << TFailure::Damaged;
    // Damaged and not Doctype: the encoding is refused before the declaration is recognised.
    QTest::newRow("in UTF-16, refused unread")
        << Utf16(QStringLiteral("<!DOCTYPE r [<!ENTITY e \"SECRET\">]><r><t>&e;</t></r>"))
        << TFailure::Damaged;
    // The characters of a declaration inside a comment or CDATA declare nothing, so a plain search
    // of the bytes for "<!DOCTYPE" would refuse too much.
    QTest::newRow("in a comment, read")
        << QByteArray("<r><!-- <!DOCTYPE r> --><t>SECRET</t></r>") << TFailure::None;
    QTest::newRow("in CDATA, read") << QByteArray("<r><t><![CDATA[<!DOCTYPE r>]]>SECRET</t></r>")
                                    << TFailure::None;
}

// Nothing a document declares is expanded or fetched: the reading ends at the declaration.
void TstXmlPart::doctype()
{
    QFETCH(QByteArray, xml);
    QFETCH(TFailure, failure);
    TDocument document(xml);
    const QString text = document.ReadWhole();
    QCOMPARE(document.Part.Failure(), failure);
    QCOMPARE(document.Part.Ended(), failure == TFailure::None);
    // Checked both ways: no SECRET may come out of a refused document, and it must come out of an
    // accepted one, which shows that the text was really read.
    QCOMPARE(text.contains(QLatin1String("SECRET")), failure == TFailure::None);
}

void TstXmlPart::runBound_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<TFailure>("failure");
    const auto text = [](const QByteArray &Run) { return "<r><t>" + Run + "</t></r>"; };
    // Adds a pair of rows for each kind of run: 100 units must pass and 101 must fail, so the
    // bound itself is still allowed. Xml has to build a run of exactly the number of units it is
    // given.
    const auto rows = [&](const char *Name, const std::function<QByteArray(int)> &Xml) {
        QTest::addRow("%s at the bound", Name) << Xml(Bound) << TFailure::None;
        QTest::addRow("%s past the bound", Name) << Xml(Bound + 1) << TFailure::LineTooLong;
    };
    rows("text", [&](int Units) { return text(QByteArray(Units, 'x')); });
    rows("blanks in a cell's text", [&](int Units) { return text(QByteArray(Units, ' ')); });
    rows("letters outside a cell's text", [](int Units) { return "<r>" + QByteArray(Units, 'x') + "</r>"; });
    // The bound counts UTF-16 units, not bytes: 100 of these characters take 200 bytes and still
    // pass.
    rows("two-byte characters", [&](int Units) { return text(Times("Ж", Units)); });
    // Each character takes four bytes but two units. For 100 units that is 50 characters; for 101
    // it is the same 50 and one "x" for the odd unit.
    rows("characters beyond the basic plane",
         [&](int Units) { return text(Times("\xF0\x9F\x98\x80", Units / 2) + Times("x", Units % 2)); });
    // A reference counts as what it stands for: 100 of them are 500 bytes in the source but 100
    // units of text.
    rows("entity references, one unit each", [&](int Units) { return text(Times("&amp;", Units)); });
    rows("character references, one unit each", [&](int Units) { return text(Times("&#1040;", Units)); });
    // A tag counts from "<" to ">". The 9 characters of the tag without its value leave 91 for the
    // value at the bound and 92 past it.
    rows("an attribute value, its tag whole", [](int Units) {
        return "<r><a v=\"" + QByteArray(Units - 9, 'x') + "\"/></r>"; // <a v=""/>
    });
    // "<", "/" and ">" take three units, so the name has 97 letters at the bound.
    rows("a tag name, its tag whole",
         [](int Units) { return "<r><" + QByteArray(Units - 3, 'n') + "/></r>"; });
    // 200 letters in all, yet each run is exactly at the bound; the tags between them must start a
    // new count.
    QTest::newRow("runs counted apart")
        << "<r><t>" + QByteArray(Bound, 'x') + "</t><t>" + QByteArray(Bound, 'y') + "</t></r>"
        << TFailure::None;
    // The contents alone would just fit, as in the text row. The markers have to count as well,
    // which makes 9 + 100 + 3 = 112 units.
    QTest::newRow("CDATA past the bound")
        << text("<![CDATA[" + QByteArray(Bound, 'x') + "]]>") << TFailure::LineTooLong;
    QTest::newRow("a comment past the bound")
        << "<r><!--" + QByteArray(Bound, 'x') + "--></r>" << TFailure::LineTooLong;
    QTest::newRow("an instruction past the bound")
        << "<r><?pi " + QByteArray(Bound, 'x') + "?></r>" << TFailure::LineTooLong;
    // Each row holds 19 blanks between its tags, 19000 in all, and they must not add up to one
    // run.
    QTest::newRow("indentation far past the bound")
        << "<r>" + Times("\n    <row>\n        <c><v>1</v></c>\n    </row>", 1000) + "\n</r>\n"
        << TFailure::None;
    // A single run of 2^20 blanks passes between elements, while 101 blanks inside <t> fail: what
    // counts is where the blanks stand, not only how many there are.
    QTest::newRow("blanks between elements filling whole reads") // the first read keeps only "<r>"
        << "<r>" + QByteArray(1 << 20, ' ') + "<a/>" + QByteArray(1 << 20, '\n') + "<t>x</t>\r\n\t</r>"
        << TFailure::None;
}

void TstXmlPart::runBound()
{
    QFETCH(QByteArray, xml);
    QFETCH(TFailure, failure);
    TDocument document(xml, Bound);
    document.ReadWhole();
    QCOMPARE(document.Part.Failure(), failure);
    QCOMPARE(document.Part.Ended(), failure == TFailure::None);
}

// Bytes the run filter would take for markup while the XML reader decodes them as one long run: the
// encodings that could hide a run are refused before it is read.
void TstXmlPart::encodings_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<TFailure>("failure");
    const QByteArray tags = Times("<>", Bound + 1); // in ISO-2022-JP's two-byte mode, one character each
    // U+3E3C is stored as the bytes of "<>", so a filter looking at bytes sees 101 short tags
    // where the reader would build one text of 101 characters.
    QTest::newRow("UTF-16, a run its bytes hide")
        << Utf16(QStringLiteral("<r><t>") + QString(Bound + 1, QChar(0x3E3C)) + QStringLiteral("</t></r>"))
        << TFailure::Damaged;
    // The text is a single letter, so it is the encoding that is refused here and not the length
    // of a run.
    QTest::newRow("UTF-16 without a byte order mark")
        << Utf16(QStringLiteral("<r><t>x</t></r>"), false) << TFailure::Damaged;
    QTest::newRow("ISO-2022-JP, a run its bytes hide")
        << "<?xml version=\"1.0\" encoding=\"ISO-2022-JP\"?><r><t>\x1B$B" + tags + "\x1B(B</t></r>"
        << TFailure::Damaged;
    // As bytes, "]]>" closes the section and <a> starts a tag, leaving runs of only 50 letters.
    // Decoded, the first "]" belongs to the character before it, the section goes on, and the four
    // pieces make one run of 224 characters.
    QTest::newRow("Shift_JIS, a CDATA section its bytes end early") // 0x81 0x5D is one character
        << "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><r><t><![CDATA[" +
               Times("\x81]]><a>" + QByteArray(Bound / 2, 'x'), 4) + "]]></t></r>"
        << TFailure::Damaged;
    QTest::newRow("UTF-8 with a byte order mark, read")
        << QByteArray("\xEF\xBB\xBF<r><t>Ж</t></r>") << TFailure::None;
    QTest::newRow("declared UTF-8, read")
        << QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?><r/>") << TFailure::None;
    // The byte 0xE9 followed by "<" is not valid UTF-8, so the row passes only if the declared
    // encoding is followed.
    QTest::newRow("declared ISO-8859-1, read")
        << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r><t>\xE9</t></r>") << TFailure::None;
}

void TstXmlPart::encodings()
{
    QFETCH(QByteArray, xml);
    QFETCH(TFailure, failure);
    TDocument document(xml, Bound);
    const QString text = document.ReadWhole();
    QCOMPARE(document.Part.Failure(), failure);
    // Whatever the outcome, no text longer than the bound may have come out of the reader.
    QVERIFY2(text.size() <= Bound, qPrintable(QString::number(text.size())));
}

// The reader never gets to build the run: the part stops within the first pieces read.
void TstXmlPart::longRunStopsAtOnce()
{
    // 64 MiB in one run against a bound of 1000 units.
    const QByteArray xml = "<r><t>" + QByteArray(64 << 20, 'x') + "</t></r>";
    TDocument document(xml, 1000);
    while (document.Part.Next()) {
    }
    QCOMPARE(document.Part.Failure(), TFailure::LineTooLong);
    // The shift binds tighter than the comparison, so the limit is 1 MiB, a sixty-fourth of the
    // source. A part that noticed the length only after reading the whole run would be far beyond
    // it.
    QVERIFY2(document.Source.pos() < 1 << 20, qPrintable(QString::number(document.Source.pos())));
}

// Runs with a QCoreApplication, so no display is needed. The .moc file is included below because
// the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TstXmlPart)
#include "tst_xmlpart.moc"
