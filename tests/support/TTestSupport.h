#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <memory>

class TKeyDataModel;
class TKeyDataUtil;
class TTorvikDvc;

// Points every settings store at a fresh temporary folder; call before anything reads the settings.
// The folder lives until the process ends.
void UseTemporarySettings();
// Removes everything stored so far, so that the next reader sees a first start.
void ClearSettings();

// Creates the application-wide key data objects and the device link for one test and deletes them
// again, the way the program's start-up does.
class TGlobalsFixture
{
public:
    TGlobalsFixture();
    ~TGlobalsFixture();
    TGlobalsFixture(const TGlobalsFixture &) = delete;
    TGlobalsFixture &operator=(const TGlobalsFixture &) = delete;
};

// Writes Bytes into a file of Dir and returns its path.
QString WriteFixture(const QTemporaryDir &Dir, const QString &Name, const QByteArray &Bytes);
QByteArray ReadAll(const QString &FileName);
