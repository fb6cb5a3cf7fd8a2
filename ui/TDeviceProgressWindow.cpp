/*
 * Shows one grid row per device and updates it by the device's index in the constructor's list.
 * Bars and States grow together there, so one index finds both widgets of a row; it is not checked
 * and must lie within that list.
 */
#include "ui/TDeviceProgressWindow.h"

#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>

TDeviceProgressWindow::TDeviceProgressWindow(QWidget *Parent, const QStringList &Devices)
    : QDialog(Parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setWindowTitle(QStringLiteral("Запись в устройства"));
    setObjectName(QStringLiteral("DeviceProgressWindow"));
    auto *layout = new QGridLayout(this);
    for (int i = 0; i < Devices.size(); ++i) {
        auto *name = new QLabel(Devices[i], this);
        name->setTextFormat(Qt::PlainText); // a device reply
        auto *bar = new QProgressBar(this);
        bar->setMinimumWidth(200);
        auto *state = new QLabel(this);
        state->setTextFormat(Qt::PlainText);
        layout->addWidget(name, i, 0);
        layout->addWidget(bar, i, 1);
        layout->addWidget(state, i, 2);
        Bars.append(bar);
        States.append(state);
    }
}

void TDeviceProgressWindow::SetProgress(int Device, const QString &Txt, int MaxVal, int CurVal)
{
    if (Txt.isEmpty())
        return; // a report ends: the row keeps its last step until the outcome comes
    // The maximum goes first because QProgressBar ignores a value outside its range: 150 of 200
    // would be lost on a bar still ending at 100.
    Bars[Device]->setMaximum(MaxVal);
    Bars[Device]->setValue(CurVal);
    States[Device]->setText(Txt);
}

void TDeviceProgressWindow::SetOutcome(int Device, const QString &Outcome)
{
    // A range of 0 to 0 makes Qt draw a moving busy bar, which would go on after the outcome.
    if (Bars[Device]->maximum() == 0)
        Bars[Device]->setMaximum(1); // a device that never started has no steady bar
    States[Device]->setText(Outcome);
}

QString TDeviceProgressWindow::StateText(int Device) const { return States[Device]->text(); }
