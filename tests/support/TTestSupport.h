#pragma once

#include "core/store/TKeyRecord.h"
#include "objects/TCoreObjects.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantList>
#include <QVector>
#include <memory>

class QAbstractItemModel;
class QSignalSpy;

class TKeyDataModel;
class TKeyDataUtil;
class TTorvikDvc;

// Points every settings store at a fresh temporary folder; call before anything reads the settings.
// The folder lives until the process ends.
void UseTemporarySettings();
// Removes everything stored so far, so that the next reader sees a first start.
void ClearSettings();

// The application-wide key data objects and device link for one test; the device link finds no ports
// until the test gives it some.
class TGlobalsFixture
{
public:
    TGlobalsFixture();

private:
    TCoreObjects Objects;
};

// Count 1-Wire keys numbered 1, 2, 3, ... in hexadecimal, in that order (ascending, none equal).
QVector<TKeyRecord> NumberedKeys(int Count);

// The progress reports a spy caught, each as (text, maximum, value); EndReport is the one that ends a report.
QList<QVariantList> Reports(const QSignalSpy &Spy);
extern const QVariantList EndReport;

// The rows of a model as a list shows them, each as "cell | cell | ...".
QStringList ShownRows(const QAbstractItemModel &Model);

// Writes Bytes into a file of Dir and returns its path.
QString WriteFixture(const QTemporaryDir &Dir, const QString &Name, const QByteArray &Bytes);
QByteArray ReadAll(const QString &FileName);
// A key file with the time it was written (header bytes 16 to 19) zeroed: the one part in which two
// writes of one set differ.
QByteArray KeyFileWithoutTime(QByteArray KeyFile);

// Qt 5's QString::toULongLong, the reading that key numbers have always had: white space of any script
// around the number is ignored (Qt 6 ignores only some of it). The reference for tests of our own reading.
quint64 QtReading(const QString &Text, int Base, bool *Ok = nullptr);

// Text in a Unicode encoding led by its byte-order mark, written here because Qt 6's codecs add none.
QByteArray WithByteOrderMark(const char *Codec, const QString &Text);
