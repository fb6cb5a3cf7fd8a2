#pragma once

#include <QDialog>
#include <QList>
#include <QStringList>

class QLabel;
class QProgressBar;

// A row for each device of a write to several: its name, its bar, and what it is doing or how it ended.
// It only shows: the operator cannot close it while the writes run (the main window's close waits).
class TDeviceProgressWindow : public QDialog
{
    Q_OBJECT
public:
    TDeviceProgressWindow(QWidget *Parent, const QStringList &Devices);
    void SetProgress(int Device, const QString &Txt, int MaxVal, int CurVal);
    void SetOutcome(int Device, const QString &Outcome);
    // For tests: what a row says now.
    QString StateText(int Device) const;

protected:
    void reject() override {}

private:
    QList<QProgressBar *> Bars;
    QList<QLabel *> States;
};
