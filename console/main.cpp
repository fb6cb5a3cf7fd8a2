#include "TConsoleTool.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    TConsoleTool tool;
    return tool.Run(QCoreApplication::arguments());
}
