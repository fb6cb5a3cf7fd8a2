/*
 * Keeps the tests' settings away from the user's own and supplies small helpers around them: files
 * written and read back, model rows and signal reports turned into lists that compare easily, and
 * numbered keys. UseTemporarySettings has to run before ClearSettings, which otherwise would clear
 * the store at whatever place the settings then have. WriteFixture ends the whole program on
 * failure, while ReadAll answers a failure with an empty array.
 */
#include "TTestSupport.h"

#include "core/device/TTorvikDvc.h"
#include "core/store/TKeyDataUtil.h"
#include "core/table/TKeyDataModel.h"
#include "objects/TAppGlobals.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTextCodec>

namespace {

QTemporaryDir &SettingsDir()
{
    // Made on the first call, so a program that never asks for temporary settings creates no
    // folder.
    static QTemporaryDir dir;
    return dir;
}

} // namespace

void UseTemporarySettings()
{
    const QString path = SettingsDir().path();
    qputenv("XDG_CONFIG_HOME", path.toLocal8Bit());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, path);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, path);
    // QSettings falls back to the system scope for a key the user scope lacks, so that scope is
    // moved as well; otherwise a machine-wide value could show through.
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, path + QStringLiteral("/system"));
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, path + QStringLiteral("/system"));
    // The tables' encoding fallback depends on the local code page; tests run as on a UTF-8 system.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
}

void ClearSettings()
{
    QSettings store(QStringLiteral("Corvane"), QStringLiteral("TorvikPrepare"));
    store.clear();
    // Writes the removal out now instead of leaving it to the event loop or the destructor.
    store.sync();
}

TGlobalsFixture::TGlobalsFixture()
{
    TorvikDvc->SetPortSource([] { return QStringList(); });
}

// A const at namespace level is local to its file by default; the extern declaration in the header
// is what lets the tests link to it.
const QVariantList EndReport{QString(), 0, 0};

QStringList ShownRows(const QAbstractItemModel &Model)
{
    QStringList rows;
    for (int r = 0; r < Model.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < Model.columnCount(); ++c)
            cells.append(Model.index(r, c).data().toString());
        rows.append(cells.join(QStringLiteral(" | ")));
    }
    return rows;
}

QList<QVariantList> Reports(const QSignalSpy &Spy)
{
    QList<QVariantList> list;
    for (const QVariantList &args : Spy)
        list.append(args);
    return list;
}

QString WriteFixture(const QTemporaryDir &Dir, const QString &Name, const QByteArray &Bytes)
{
    const QString path = Dir.filePath(Name);
    QFile file(path);
    // A short write counts as a failure too, so no test goes on with a cut-off fixture.
    if (!file.open(QIODevice::WriteOnly) || file.write(Bytes) != Bytes.size())
        qFatal("cannot write fixture %s", qPrintable(path));
    return path;
}

QByteArray ReadAll(const QString &FileName)
{
    QFile file(FileName);
    // A file that cannot be opened gives the same result as an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray KeyFileWithoutTime(QByteArray KeyFile)
{
    const int timeAt = 16;
    // Anything shorter than 20 bytes has no complete time field and comes back unchanged.
    if (KeyFile.size() >= timeAt + 4)
        KeyFile.replace(timeAt, 4, QByteArray(4, '\0'));
    return KeyFile;
}

quint64 QtReading(const QString &Text, int Base, bool *Ok) { return Text.trimmed().toULongLong(Ok, Base); }

QByteArray WithByteOrderMark(const char *Codec, const QString &Text)
{
    // IgnoreHeader keeps the codec from adding a mark of its own, so the one put before the text
    // is the only one.
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    const QString marked = QChar(QChar::ByteOrderMark) + Text;
    return QTextCodec::codecForName(Codec)->fromUnicode(marked.constData(), marked.size(), &state);
}

QVector<TKeyRecord> NumberedKeys(int Count)
{
    QVector<TKeyRecord> keys;
    keys.reserve(Count);
    // The number is i + 1 in base 16: i = 9 gives "a" and i = 15 gives "10".
    for (int i = 0; i < Count; ++i)
        keys.append(TKeyDataUtil::MakeKey(ktOneWire, QString::number(i + 1, 16)));
    return keys;
}
