#pragma once

#include <QList>
#include <QString>

class QCoreApplication;
class QTranslator;

// Qt's own texts (the buttons of message boxes, the file dialogs, serial port errors) in Russian, the
// program's language, whatever the system's language is: a window never mixes two languages. Our own
// texts are Russian already and are not translated.
class TTranslations
{
public:
    // Loads Qt's Russian qtbase and qtserialport from Folder into App and returns what it installed (owned
    // by App). A missing file is no error: those texts simply stay as Qt has them.
    static QList<QTranslator *> Install(QCoreApplication &App, const QString &Folder = QtFolder());
    // Where Qt's translations are installed.
    static QString QtFolder();
};
