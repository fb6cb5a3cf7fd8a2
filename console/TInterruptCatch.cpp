/*
 * Swaps the handlers of SIGINT and SIGTERM for one that just notes the signal, and puts the old
 * ones back at the end. The state belongs to the file, not the object, so one object should live
 * at a time: a second would clear the noted signal and save Take as the handler to restore.
 */
#include "TInterruptCatch.h"

#include <csignal>

namespace {

using THandler = void (*)(int);

const int CaughtSignals[] = {SIGINT, SIGTERM};
const int CaughtCount = int(sizeof(CaughtSignals) / sizeof(CaughtSignals[0]));
THandler Replaced[CaughtCount];
volatile std::sig_atomic_t CaughtSignal = 0;

void Take(int Signal)
{
    if (CaughtSignal != 0) { // asked twice: the operator does not wait for the clean end
        std::signal(Signal, SIG_DFL);
        std::raise(Signal);
        return;
    }
    CaughtSignal = Signal;
    std::signal(Signal, &Take); // where a handler serves once (Windows)
}

void PutBack()
{
    for (int i = 0; i < CaughtCount; ++i)
        std::signal(CaughtSignals[i], Replaced[i]);
}

} // namespace

TInterruptCatch::TInterruptCatch()
{
    CaughtSignal = 0;
    for (int i = 0; i < CaughtCount; ++i) {
        const THandler previous = std::signal(CaughtSignals[i], &Take);
        // The old handler is learned only by replacing it, so an ignored signal is set back at
        // once.
        if (previous == SIG_IGN)
            std::signal(CaughtSignals[i], SIG_IGN);
        Replaced[i] = previous == SIG_ERR ? SIG_DFL : previous;
    }
}

TInterruptCatch::~TInterruptCatch() { PutBack(); }

bool TInterruptCatch::Caught() { return CaughtSignal != 0; }

void TInterruptCatch::PassOn()
{
    const int signal = CaughtSignal;
    if (signal == 0)
        return;
    PutBack();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}
