#include "TConsoleTool.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QList>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QList<QByteArray> localArgs;
    for (int i = 0; i < argc; ++i)
        localArgs << QByteArray(argv[i]);
    TConsoleTool tool;
    return tool.Run(QCoreApplication::arguments(), localArgs);
}
