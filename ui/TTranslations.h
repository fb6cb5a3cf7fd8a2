#pragma once

#include <QList>
#include <QLocale>
#include <QString>

class QCoreApplication;
class QTranslator;

// Qt's own texts (the buttons of message boxes, the file dialogs, serial port errors) in the system's
// language, or in Russian, the program's language, where Qt has none for the system's. Our own texts
// are Russian already and are not translated.
class TTranslations
{
public:
    // Loads qtbase and qtserialport for Locale from Folder into App and returns what it installed (owned by
    // App). A missing file is no error: those texts simply stay as Qt has them.
    static QList<QTranslator *> Install(QCoreApplication &App, const QString &Folder = QtFolder(),
                                        const QLocale &Locale = QLocale());
    // Where Qt's translations are installed.
    static QString QtFolder();
};
