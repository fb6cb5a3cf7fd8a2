#include "app/TAppRunner.h"

#include "core/device/TTorvikDvc.h"
#include "core/params/TParamsStore.h"
#include "core/store/TKeyDataUtil.h"
#include "core/table/TKeyDataModel.h"
#include "objects/TAppGlobals.h"
#include "sound/TSound.h"
#include "sound/TSoundGlobal.h"
#include "ui/TMainWindow.h"
#include "ui/TTranslations.h"

#include <QApplication>
#include <QIcon>
#include <memory>

TAppFactory TAppFactory::Default()
{
    TAppFactory factory;
    factory.CreateSound = [] { return new TSound; };
    factory.CreateKeyDataModel = [] { return new TKeyDataModel(nullptr); };
    factory.CreateKeyDataUtil = [] { return new TKeyDataUtil; };
    factory.CreateTorvikDvc = [] { return new TTorvikDvc(nullptr); };
    factory.RunWindow = [](QApplication &App, const QStringList &Args, const QList<QByteArray> &ArgBytes) {
        TMainWindow window({*KeyDataModel, *KeyDataUtil, *TorvikDvc}, Args, ArgBytes, nullptr);
        return App.exec();
    };
    return factory;
}

// The resources of a static library are registered by hand.
static void RegisterAppResources() { Q_INIT_RESOURCE(TorvikPrepare); }

namespace {

const QString AppId = QStringLiteral("ru.corvane.TorvikPrepare");

// Docks and task bars find the menu entry, and with it the name and icon, by the application id.
void NameTheProgram()
{
    RegisterAppResources();
    QGuiApplication::setDesktopFileName(AppId);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/") + AppId + QStringLiteral(".svg")));
}

template <typename T> void DeleteGlobal(T *&Pointer)
{
    delete Pointer;
    Pointer = nullptr; // nothing may reach a deleted object through its global
}

int RunUnguarded(int &argc, char **argv, const TAppFactory &Factory)
{
    QCoreApplication::setOrganizationName(QLatin1String(TParamsStore::Organization));
    QCoreApplication::setApplicationName(QLatin1String(TParamsStore::Application));
    QApplication app(argc, argv);
    NameTheProgram();
    TTranslations::Install(app);
    Sound = Factory.CreateSound();
    KeyDataModel = Factory.CreateKeyDataModel();
    KeyDataUtil = Factory.CreateKeyDataUtil();
    TorvikDvc = Factory.CreateTorvikDvc();
    QStringList args;
    QList<QByteArray> argBytes;
#ifdef Q_OS_WIN
    // Windows gives the command line as wide text: every name arrives whole, none passes the ANSI code page.
    args = QCoreApplication::arguments();
#else
    for (int i = 0; i < argc; ++i) {
        argBytes.append(QByteArray(argv[i]));
        args.append(QString::fromLocal8Bit(argBytes.constLast()));
    }
#endif
    return Factory.RunWindow(app, args, argBytes);
}

} // namespace

int RunApp(int &argc, char **argv, const TAppFactory &Factory)
{
    int exitCode = -1;
    try {
        exitCode = RunUnguarded(argc, argv, Factory);
    } catch (...) {
        exitCode = -1;
    }
    DeleteGlobal(TorvikDvc);
    DeleteGlobal(KeyDataUtil);
    DeleteGlobal(KeyDataModel);
    DeleteGlobal(Sound);
    return exitCode;
}
