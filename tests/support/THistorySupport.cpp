/*
 * Turns small key sets into the forms the tests compare, using the program's own store and
 * writers, and keeps the temporary folders of a test function. NameApplication() sets the names
 * that the history path is built from. Renew() must come before Fixture(), Dir() or Data(), which
 * use the folders it makes.
 */
#include "THistorySupport.h"

#include "TTestSupport.h"
#include "core/keylist/TKeyListWriter.h"
#include "core/store/TKeyDataUtil.h"

#include <QCoreApplication>

namespace THistorySupport {

// Goes through a real file in a folder that is removed on return. A failed write ends the whole
// test program, as there is no result to compare with.
QByteArray KeyFileOf(const QVector<TKeyRecord> &Records)
{
    TKeyDataUtil store;
    store.AssignKeys(Records);
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("k.tvk"));
    if (!TKeyListWriter::SaveKeyFile(store, name, false).isEmpty())
        qFatal("cannot write a key file");
    return ReadAll(name);
}

QVector<TKeyRecord> Records(std::initializer_list<std::pair<int, const char *>> Keys)
{
    QVector<TKeyRecord> records;
    for (const auto &key : Keys)
        records.append(TKeyDataUtil::MakeKey(key.first, QString::fromLatin1(key.second)));
    return records;
}

QVector<TKeyRecord> SomeKeys()
{
    return Records({{ktOneWire, "abc"}, {ktWiegand, "ff"}, {ktDigits, "79161234567"}, {ktKeyFob, "1"}});
}

QByteArray TextListOf(const QVector<TKeyRecord> &Records)
{
    QByteArray text;
    for (const TKeyRecord &record : Records)
        text += TKeyListWriter::TextLine(record);
    return text;
}

// Each text is the key's line, "@" and its line number, so one comparison of lists checks both the
// keys and their places.
QStringList KeyTexts(const QVector<TListedKey> &Keys)
{
    QStringList texts;
    for (const TListedKey &key : Keys)
        texts.append(TKeyListWriter::LineText(key.Record) + '@' + QString::number(key.Line));
    return texts;
}

// Numbers are decimal and keys hexadecimal: row 10 is "10;La". Extra goes in as it is, so it must
// bring its own separators and line breaks.
QByteArray Table(int Count, const QByteArray &Extra)
{
    QByteArray table = "N;K\n";
    for (int i = 1; i <= Count; ++i)
        table += QByteArray::number(i) + ";L" + QByteArray::number(i, 16) + '\n';
    return table + Extra;
}

} // namespace THistorySupport

void THistoryFolders::NameApplication()
{
    UseTemporarySettings();
    QCoreApplication::setOrganizationName(QStringLiteral("Corvane"));
    QCoreApplication::setApplicationName(QStringLiteral("TorvikPrepare"));
}

// The new folders are made before the old ones are deleted, so a path is not reused from one test
// function to the next.
void THistoryFolders::Renew()
{
    Files = std::make_unique<QTemporaryDir>();
    DataHome = std::make_unique<QTemporaryDir>();
    qputenv("XDG_DATA_HOME", DataHome->path().toLocal8Bit());
    Runner.SetDataHome(DataHome->path()); // the same folder for the program's runs and the test's own history
}

// Deletes both folders with their files; Renew() is needed before the next use.
void THistoryFolders::Clear()
{
    Files.reset();
    DataHome.reset();
}

QString THistoryFolders::Fixture(const QByteArray &Bytes, const QString &Name)
{
    return WriteFixture(*Files, Name, Bytes);
}

// The path repeats the two names set in NameApplication() and has to change with them.
QString THistoryFolders::ConsoleHistoryFolder() const
{
    return DataHome->filePath(QStringLiteral("Corvane/TorvikPrepare/history"));
}
