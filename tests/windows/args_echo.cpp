// Not a test: the window program's start-up with a window that only writes the arguments it was given
// (UTF-8, one a line) into the file that TORVIK_ARGS_OUT names. tst_windows starts it with command lines.
#include "app/TAppRunner.h"

#include <QFile>

int main(int argc, char *argv[])
{
    TAppFactory factory;
    factory.CreateSound = [] { return nullptr; };
    factory.CreateKeyDataModel = [] { return nullptr; };
    factory.CreateKeyDataUtil = [] { return nullptr; };
    factory.CreateTorvikDvc = [] { return nullptr; };
    factory.RunWindow = [](QApplication &, const QStringList &Args, const QList<QByteArray> &) {
        QFile out(qEnvironmentVariable("TORVIK_ARGS_OUT"));
        if (!out.open(QIODevice::WriteOnly))
            return 1;
        out.write(Args.mid(1).join(QLatin1Char('\n')).toUtf8());
        return out.error() == QFileDevice::NoError ? 0 : 1;
    };
    return RunApp(argc, argv, factory);
}
