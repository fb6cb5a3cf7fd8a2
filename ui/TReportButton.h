#pragma once

#include <QToolButton>

// The report field of the status bar: a flat button whose text is cut with an ellipsis where the bar has
// no room for it, so a long report squeezes the status bar instead of widening the window. The whole text
// stays the button's text and is shown in its tooltip, above what a click does.
class TReportButton : public QToolButton
{
public:
    TReportButton(const QString &Purpose, QWidget *Parent);

    void SetReport(const QString &Text);
    // The text as painted: cut with an ellipsis where the button is narrower than it.
    QString ShownText() const;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;

private:
    int TextRoom() const;

    QString Purpose;
};
