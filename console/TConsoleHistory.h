#pragma once

#include <QString>
#include <QStringList>

class TConsoleContext;

// torvik-keys' commands around the kept writes: "history" lists and shows the kept writes, and "write"
// keeps every successful write through it.
class TConsoleHistory
{
public:
    explicit TConsoleHistory(TConsoleContext &Tool);

    int History(const QStringList &Args);
    // After a successful write of the set from Source: keeps it, or warns on standard error why not.
    void KeepWrite(const QString &Source);

private:
    void ListHistory();
    int ShowEntry(const QString &Number);

    TConsoleContext &Tool;
};
