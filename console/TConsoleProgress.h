#pragma once

#include <QString>

class QTextStream;

// The progress of a delivery on standard error: a bar on a terminal, plain lines otherwise (a log file
// should not fill with carriage returns). An empty text ends it.
class TConsoleProgress
{
public:
    explicit TConsoleProgress(QTextStream &Err);
    void Show(const QString &Txt, int MaxVal, int CurVal);
    bool IsTerminal() const { return OnTerminal; }

private:
    QTextStream &Err;
    bool OnTerminal = false;
    bool LineOpen = false;
};
