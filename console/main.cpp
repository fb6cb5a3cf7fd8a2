#include "TConsoleContext.h"
#include "TConsoleTool.h"
#include "core/base/TorvikVersion.h"
#include "core/params/TParamsStore.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <cstdio>
#include <cstring>

int main(int argc, char *argv[])
{
    if (argc > 1 && (std::strcmp(argv[1], "--version") == 0 || std::strcmp(argv[1], "version") == 0)) {
        const bool written =
            std::fputs("torvik-keys " TORVIK_VERSION "\n", stdout) >= 0 && std::fflush(stdout) == 0;
        return written ? TConsoleContext::Done : TConsoleContext::Failed;
    }
    // The same per-user data folder as the window's, where the history of writes is kept.
    QCoreApplication::setOrganizationName(QLatin1String(TParamsStore::Organization));
    QCoreApplication::setApplicationName(QLatin1String(TParamsStore::Application));
    QCoreApplication app(argc, argv);
    QList<QByteArray> localArgs;
#ifndef Q_OS_WIN // Windows' arguments are wide text, taken whole by QCoreApplication::arguments()
    for (int i = 0; i < argc; ++i)
        localArgs << QByteArray(argv[i]);
#endif
    return TConsoleTool::Run(QCoreApplication::arguments(), localArgs);
}
