#include "ui/TReportButton.h"

#include "core/base/TOutsideText.h"

#include <QKeyEvent>
#include <QStyleOptionToolButton>
#include <QStylePainter>

TReportButton::TReportButton(const QString &Purpose, QWidget *Parent) : QToolButton(Parent), Purpose(Purpose)
{
    setSizePolicy(QSizePolicy::Preferred, sizePolicy().verticalPolicy()); // may shrink below its text
    setToolTip(Purpose);
    setFocusPolicy(Qt::TabFocus); // reached from the keyboard, not taken from the table by a click
}

// Space presses it as any button; Enter too, as a link.
void TReportButton::keyPressEvent(QKeyEvent *Event)
{
    if (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter)
        click();
    else
        QToolButton::keyPressEvent(Event);
}

void TReportButton::SetReport(const QString &Text)
{
    setText(Text);
    // The report names files and a device's reply: shown as they are, never as markup.
    setToolTip(Text.isEmpty() ? Purpose : TOutsideText::AsRichText(Text + QLatin1Char('\n') + Purpose));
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

// The room is counted in whole pixels as the size hint is, the ellipsis in fractions of one: a text that
// got its whole room is never cut.
QString TReportButton::ShownText() const
{
    const int room = TextRoom();
    if (room >= fontMetrics().horizontalAdvance(text()))
        return text();
    return fontMetrics().elidedText(text(), Qt::ElideRight, room);
}

void TReportButton::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    option.text = ShownText();
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
}
