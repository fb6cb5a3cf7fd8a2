#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>

// Tells when the history folder changes, also by another program's write, so that figures compared with
// the last write follow it. A folder not made yet is watched through the nearest folder above it.
class THistoryWatcher : public QObject
{
    Q_OBJECT
public:
    explicit THistoryWatcher(QObject *parent = nullptr);

    // Watches Folder from now on (empty: nothing); again after each change, as it may have been made.
    void Watch(const QString &Folder);

signals:
    void SignChanged();

private:
    void OnChanged();

    QFileSystemWatcher Watcher;
    QString Folder;
};
