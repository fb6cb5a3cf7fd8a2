#pragma once

// Where the window program's --help and --version text goes. A redirected output (a file, a pipe) gets
// the UTF-8 bytes with LF line ends, as on Linux. On Windows a program of the window subsystem has no
// console of its own: started from a console it writes there, else it shows the text in a message box.
class TAnswerOutput
{
public:
    // Text is UTF-8; false when it could not be given.
    static bool Show(const char *Text);
};
