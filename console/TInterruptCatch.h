#pragma once

// While it lives, Ctrl-C (SIGINT) and SIGTERM only ask the program to stop, so that a delivery under way
// can end cleanly (an upload takes its temporary file off the server) instead of being cut off. A second
// signal ends the program at once. A signal the program was started with ignored stays ignored.
class TInterruptCatch
{
public:
    TInterruptCatch();
    ~TInterruptCatch();
    TInterruptCatch(const TInterruptCatch &) = delete;
    TInterruptCatch &operator=(const TInterruptCatch &) = delete;

    static bool Caught();
    // Ends the program by the caught signal, as it would have ended without this; nothing if none came.
    static void PassOn();
};
