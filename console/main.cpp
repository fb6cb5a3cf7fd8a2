#include "TConsoleTool.h"
#include "core/params/TParamsStore.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QList>

int main(int argc, char *argv[])
{
    // The same per-user data folder as the window's, where the history of writes is kept.
    QCoreApplication::setOrganizationName(QLatin1String(TParamsStore::Organization));
    QCoreApplication::setApplicationName(QLatin1String(TParamsStore::Application));
    QCoreApplication app(argc, argv);
    QList<QByteArray> localArgs;
#ifndef Q_OS_WIN // Windows' arguments are wide text, taken whole by QCoreApplication::arguments()
    for (int i = 0; i < argc; ++i)
        localArgs << QByteArray(argv[i]);
#endif
    TConsoleTool tool;
    return tool.Run(QCoreApplication::arguments(), localArgs);
}
