// Qt's own texts in the program's language: which translations are loaded for which system language,
// a missing translation, and the loading at start-up.
#include "TTestSupport.h"
#include "app/TAppRunner.h"
#include "ui/TTranslations.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>
#include <QtTest>

namespace {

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
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("qtFolder"); // false: an empty folder
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("yesNo");

    QTest::newRow("Russian") << "ru_RU" << true << QStringList{"qtbase_ru.qm", "qtserialport_ru.qm"}
                             << "&Да/&Нет";
    QTest::newRow("C falls back to Russian")
        << "C" << true << QStringList{"qtbase_ru.qm", "qtserialport_ru.qm"} << "&Да/&Нет";
    QTest::newRow("German") << "de_DE" << true << QStringList{"qtbase_de.qm", "qtserialport_de.qm"}
                            << "&Ja/&Nein";
    // Each catalog falls back by itself: Qt has French texts for its base, none for serial ports.
    QTest::newRow("French") << "fr_FR" << true << QStringList{"qtbase_fr.qm", "qtserialport_ru.qm"}
                            << "&Oui/&Non";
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
    int argc = 1;
    char name[] = "tst_translations";
    char *argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QTemporaryDir empty;
    const QList<QTranslator *> installed =
        TTranslations::Install(app, qtFolder ? TTranslations::QtFolder() : empty.path(), QLocale(locale));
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
    QLocale::setDefault(QLocale::c()); // whatever the machine's language, the program's is Russian
    TAppFactory factory = TAppFactory::Default();
    QString texts;
    factory.RunWindow = [&texts](QApplication &, const QStringList &, const QList<QByteArray> &) {
        texts = YesNoTexts();
        return 0;
    };
    QByteArray name("TorvikPrepare");
    char *argv[] = {name.data(), nullptr};
    int argc = 1;
    QCOMPARE(RunApp(argc, argv, factory), 0);
    QCOMPARE(texts, QStringLiteral("&Да/&Нет"));
}

int main(int argc, char *argv[])
{
    // No application object here: every case makes and destroys its own.
    TstTranslations test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_translations.moc"
