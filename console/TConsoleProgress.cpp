/*
 * Prints progress steps and remembers whether a bar still holds the line, so that the ending call
 * breaks the line only then.
 */
#include "TConsoleProgress.h"

#include "TTerminal.h"

#include <QTextStream>
#include <cstdio>

TConsoleProgress::TConsoleProgress(QTextStream &Err) : Err(Err), OnTerminal(TTerminal::IsTerminal(stderr)) {}

void TConsoleProgress::Show(const QString &Txt, int MaxVal, int CurVal)
{
    if (Txt.isEmpty()) {
        if (LineOpen)
            Err << '\n';
        LineOpen = false;
        Err.flush();
        return;
    }
    if (OnTerminal) {
        const int width = 30;
        // The product is 64-bit so that large values do not overflow. Step 50 of 200 fills 7 of 30
        // places; a MaxVal of 0 leaves the bar empty.
        const int filled = MaxVal > 0 ? int(qint64(width) * CurVal / MaxVal) : 0;
        Err << '\r' << Txt << QStringLiteral(" [") << QString(filled, QLatin1Char('#'))
            << QString(width - filled, QLatin1Char(' ')) << QStringLiteral("] ") << CurVal << '/' << MaxVal;
        LineOpen = true;
    } else {
        Err << Txt << QStringLiteral(": ") << CurVal << QStringLiteral(" из ") << MaxVal << '\n';
    }
    Err.flush();
}
