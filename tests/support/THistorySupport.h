#pragma once

#include "TKeysRunner.h"
#include "core/keylist/TKeyList.h"
#include "core/store/TKeyRecord.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVector>
#include <initializer_list>
#include <memory>
#include <utility>

// What the tests of the history of writes share: small key sets in each form the program writes them,
// and the folders of one test function.
namespace THistorySupport {

QByteArray KeyFileOf(const QVector<TKeyRecord> &Records);
// Built one by one: an initializer list of records trips a false overflow warning of GCC 12 in QVector.
QVector<TKeyRecord> Records(std::initializer_list<std::pair<int, const char *>> Keys);
QVector<TKeyRecord> SomeKeys();
QByteArray TextListOf(const QVector<TKeyRecord> &Records);
QStringList KeyTexts(const QVector<TListedKey> &Keys);
// A table of Count keys L1, L2, ... plus the keys given.
QByteArray Table(int Count, const QByteArray &Extra = QByteArray());

} // namespace THistorySupport

// A folder for the test's files and a per-user data folder of its own, shared by the test and the
// console tool's runs, made anew for each test function.
class THistoryFolders
{
public:
    // The names the program's data folder is made of.
    static void NameApplication();
    void Renew();
    void Clear();

    QString Fixture(const QByteArray &Bytes, const QString &Name);
    QString ConsoleHistoryFolder() const;
    QTemporaryDir &Dir() const { return *Files; }
    QTemporaryDir &Data() const { return *DataHome; }
    const TKeysRunner &Keys() const { return Runner; }

private:
    std::unique_ptr<QTemporaryDir> Files;
    std::unique_ptr<QTemporaryDir> DataHome;
    TKeysRunner Runner{QStringLiteral(TORVIK_KEYS)};
};
