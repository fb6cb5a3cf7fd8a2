// Linked into every test program: it runs with a home and per-user folders of its own, so that the
// settings and the write history of the user who runs it never change a result and are never written.
// Under ctest the home is the one the test is given (TORVIK_TEST_HOME, emptied before each run); started by
// hand, the program makes a temporary one. Set before main, so before anything reads the environment.
// Windows programs take these folders from the shell, not from the environment: their home is the test
// scripts' Wine prefix, from which the programs' settings and data are removed before each run.
#include <QByteArray>
#include <QTemporaryDir>
#include <memory>

#ifndef Q_OS_WIN
namespace {

class TTestHome
{
public:
    TTestHome()
    {
        QString home = qEnvironmentVariable("TORVIK_TEST_HOME");
        if (home.isEmpty()) {
            Temporary = std::make_unique<QTemporaryDir>();
            if (!Temporary->isValid())
                qFatal("cannot make a temporary home for the test");
            home = Temporary->path();
        }
        const QByteArray path = home.toLocal8Bit();
        qputenv("HOME", path);
        qputenv("XDG_CONFIG_HOME", path + "/.config");
        qputenv("XDG_DATA_HOME", path + "/.local/share");
        qputenv("XDG_CACHE_HOME", path + "/.cache");
        qputenv("XDG_STATE_HOME", path + "/.local/state");
    }

private:
    std::unique_ptr<QTemporaryDir> Temporary;
};

const TTestHome Home;

} // namespace
#endif
