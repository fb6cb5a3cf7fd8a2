#include "TConsoleTool.h"
#include "settings/TParamsStore.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    // The same per-user data folder as the window's, where the history of writes is kept.
    QCoreApplication::setOrganizationName(QLatin1String(TParamsStore::Organization));
    QCoreApplication::setApplicationName(QLatin1String(TParamsStore::Application));
    QCoreApplication app(argc, argv);
    TConsoleTool tool;
    return tool.Run(QCoreApplication::arguments());
}
