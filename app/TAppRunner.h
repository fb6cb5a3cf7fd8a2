#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <functional>

class QApplication;
class TSound;
class TKeyDataModel;
class TKeyDataUtil;
class TTorvikDvc;

// How the program's start-up creates its parts. The program uses the defaults; tests replace single
// steps to watch the order or to make one of them fail.
struct TAppFactory {
    std::function<TSound *()> CreateSound;
    std::function<TKeyDataModel *()> CreateKeyDataModel;
    std::function<TKeyDataUtil *()> CreateKeyDataUtil;
    std::function<TTorvikDvc *()> CreateTorvikDvc;
    // Builds the main window from the argument list and runs the event loop; returns its exit code.
    // The arguments come as text and as the bytes the system gave.
    std::function<int(QApplication &, const QStringList &, const QList<QByteArray> &)> RunWindow;

    static TAppFactory Default();
};

// The whole life of the program: names the settings store, creates the application and the four
// application-wide objects, runs the window, and deletes everything in reverse order. Returns the
// exit code: the event loop's, or -1 when an exception escaped.
int RunApp(int &argc, char **argv, const TAppFactory &Factory = TAppFactory::Default());
