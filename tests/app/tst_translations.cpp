// Qt's own texts in the program's language: Russian whatever the system's language, a missing
// translation, and the loading at start-up.
#include "TTestSupport.h"
#include "app/TAppRunner.h"
#include "ui/TTranslations.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>
#include <QtTest>

namespace {

// Reads the texts from a real message box, so they pass through the translators installed at that
// moment. A QApplication must be alive; the ampersand marking the shortcut letter stays in the
// result.
QString YesNoTexts()
{
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    return box.button(QMessageBox::Yes)->text() + QLatin1Char('/') + box.button(QMessageBox::No)->text();
}

bool HasRussian() { return QFileInfo::exists(TTranslations::QtFolder() + QStringLiteral("/qtbase_ru.qm")); }

} // namespace

class TstTranslations : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { UseTemporarySettings(); }
    void install_data();
    void install();
    void startUp();
};

void TstTranslations::install_data()
{
    QTest::addColumn<QString>("locale"); // the system's language
    QTest::addColumn<bool>("qtFolder");  // false: an empty folder
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("yesNo");

    // The order counts, since the lists are compared element by element.
    const QStringList russian{"qtbase_ru.qm", "qtserialport_ru.qm"};
    QTest::newRow("Russian") << "ru_RU" << true << russian << "&Да/&Нет";
    QTest::newRow("English") << "en_US" << true << russian << "&Да/&Нет";
    QTest::newRow("German") << "de_DE" << true << russian << "&Да/&Нет";
    QTest::newRow("C") << "C" << true << russian << "&Да/&Нет";
    // Without files, Qt falls back to the English source texts. This row needs no installed
    // translations, so it is not skipped on a machine that lacks them.
    QTest::newRow("missing files") << "ru_RU" << false << QStringList() << "&Yes/&No";
}

void TstTranslations::install()
{
    QFETCH(QString, locale);
    QFETCH(bool, qtFolder);
    QFETCH(QStringList, files);
    QFETCH(QString, yesNo);
    if (qtFolder && !HasRussian())
        QSKIP("Qt's translations are not installed (qttranslations5-l10n)");
    // QApplication keeps references to argc and argv, so they are declared before it and outlive
    // it.
    int argc = 1;
    char name[] = "tst_translations";
    char *argv[] = {name, nullptr};
    QLocale::setDefault(QLocale(locale));
    QApplication app(argc, argv);
    QTemporaryDir empty;
    const QList<QTranslator *> installed =
        TTranslations::Install(app, qtFolder ? TTranslations::QtFolder() : empty.path());
    // Reset before the first QCOMPARE, which returns from the function on failure and would leave
    // the row's locale in force.
    QLocale::setDefault(QLocale::c());
    QStringList loaded;
    for (const QTranslator *translator : installed)
        loaded.append(QFileInfo(translator->filePath()).fileName());
    QCOMPARE(loaded, files);
    QCOMPARE(YesNoTexts(), yesNo);
}

void TstTranslations::startUp()
{
    if (!HasRussian())
        QSKIP("Qt's translations are not installed (qttranslations5-l10n)");
    // Whatever the machine's language, the program's is Russian, in the file dialog too.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    TAppFactory factory = TAppFactory::Default();
    QString texts;
    // Just the window step is replaced. The texts are read here because the application and its
    // translators exist only while RunApp() is running.
    factory.RunWindow = [&texts](QApplication &, const QStringList &, const QList<QByteArray> &) {
        QFileDialog dialog;
        // A native dialog has no Qt child widgets, so the label looked up below would not be found
        // in it.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        texts = YesNoTexts() + QLatin1Char('/') +
                dialog.findChild<QLabel *>(QStringLiteral("fileTypeLabel"))->text();
        return 0;
    };
    QByteArray name("TorvikPrepare");
    char *argv[] = {name.data(), nullptr};
    int argc = 1;
    QCOMPARE(RunApp(argc, argv, factory), 0);
    QLocale::setDefault(QLocale::c());
    QCOMPARE(texts, QStringLiteral("&Да/&Нет/Типы файлов:"));
}

int main(int argc, char *argv[])
{
    // No application object here: every case makes and destroys its own.
    TstTranslations test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_translations.moc"
