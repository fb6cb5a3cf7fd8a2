#pragma once

#include <QDialog>
#include <QList>
#include <QStringList>

class QListWidget;

// A list of entries with a tick each, all ticked at first; OK takes the ticked ones.
class TChoiceDialog : public QDialog
{
    Q_OBJECT
public:
    TChoiceDialog(QWidget *Parent, const QString &Title, const QString &Text, const QStringList &Entries);
    QList<int> Ticked() const;

private:
    QListWidget *List = nullptr;
};
