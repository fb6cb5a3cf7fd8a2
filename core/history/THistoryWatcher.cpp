/*
 * Keeps at most one directory under watch and, on each change, chooses it anew from the stored
 * Folder before emitting SignChanged.
 */
#include "core/history/THistoryWatcher.h"

#include <QDir>
#include <QFileInfo>

THistoryWatcher::THistoryWatcher(QObject *parent) : QObject(parent)
{
    connect(&Watcher, &QFileSystemWatcher::directoryChanged, this, &THistoryWatcher::OnChanged);
}

void THistoryWatcher::Watch(const QString &NewFolder)
{
    Folder = NewFolder;
    QString watched = Folder;
    while (!watched.isEmpty() && !QFileInfo(watched).isDir()) {
        const QString parent = QFileInfo(watched).path();
        // A root is its own parent: without this test the loop would never end when no folder on
        // the path exists.
        watched = parent == watched ? QString() : parent;
    }
    const QStringList now = Watcher.directories();
    if (now == QStringList{watched})
        return;
    if (!now.isEmpty())
        Watcher.removePaths(now);
    if (!watched.isEmpty())
        Watcher.addPath(watched);
}

void THistoryWatcher::OnChanged()
{
    Watch(Folder);
    emit SignChanged();
}
