#pragma once

#include <QDialog>
#include <QList>
#include <QStringList>

class QTableWidget;

// A table of results under a line of text, with one button to close it.
class TResultTableDialog : public QDialog
{
    Q_OBJECT
public:
    TResultTableDialog(QWidget *Parent, const QString &Title, const QString &Text, const QStringList &Headers,
                       const QList<QStringList> &Rows);

private:
    int FittingWidth(const QTableWidget &Table) const;
};
