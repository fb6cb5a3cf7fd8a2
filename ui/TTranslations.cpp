/*
 * Loads two Qt catalogs for a fixed Russian locale and hands back only the translators that were
 * both loaded and installed.
 */
#include "ui/TTranslations.h"

#include "compat/TQtCompat.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

QList<QTranslator *> TTranslations::Install(QCoreApplication &App, const QString &Folder)
{
    const QLocale programLanguage(QLocale::Russian, QLocale::Russia);
    QList<QTranslator *> installed;
    for (const QString &catalog : {QStringLiteral("qtbase"), QStringLiteral("qtserialport")}) {
        auto *translator = new QTranslator(&App);
        if (translator->load(programLanguage, catalog, QStringLiteral("_"), Folder) &&
            App.installTranslator(translator)) {
            installed.append(translator);
        } else {
            // Deleted at once, as it would otherwise stay an idle child of App until the program
            // ends.
            delete translator;
        }
    }
    return installed;
}

QString TTranslations::QtFolder() { return QtTranslationsFolder(); }
