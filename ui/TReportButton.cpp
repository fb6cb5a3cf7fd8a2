#include "ui/TReportButton.h"

#include <QStyleOptionToolButton>
#include <QStylePainter>

TReportButton::TReportButton(const QString &Purpose, QWidget *Parent) : QToolButton(Parent), Purpose(Purpose)
{
    setSizePolicy(QSizePolicy::Preferred, sizePolicy().verticalPolicy()); // may shrink below its text
    setToolTip(Purpose);
}

void TReportButton::SetReport(const QString &Text)
{
    setText(Text);
    setToolTip(Text.isEmpty() ? Purpose : Text + QLatin1Char('\n') + Purpose);
}

// Room for the ellipsis and a little of the text.
QSize TReportButton::minimumSizeHint() const
{
    const QSize whole = sizeHint();
    const int padding = whole.width() - fontMetrics().horizontalAdvance(text());
    return QSize(qMin(whole.width(), padding + fontMetrics().horizontalAdvance(QStringLiteral("Зап\u2026"))),
                 whole.height());
}

int TReportButton::TextRoom() const
{
    return width() - (sizeHint().width() - fontMetrics().horizontalAdvance(text()));
}

void TReportButton::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    option.text = fontMetrics().elidedText(text(), Qt::ElideRight, TextRoom());
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
}
