#pragma once

#include <QByteArray>

class QIODevice;

// Cuts a text key list into its lines at LF while it is read, a chunk at a time: of each line only its
// first KeptBytes are held, so a file of any size, also one without any line end, takes little memory.
class TKeyListLines
{
public:
    struct TLine {
        QByteArray Text;  // without the LF, and without the CR before it unless the line was cut
        bool Cut = false; // longer than KeptBytes: Text is its start
        bool EndsWithCrLf = false;
    };
    enum TStep { Line, End, ReadFailed };

    TKeyListLines(QIODevice &In, int KeptBytes);
    // The next line into Line; a last line without LF counts when it holds anything.
    TStep Next(TLine &Line);

private:
    bool Fill();
    TStep Finish(TLine &Line, bool EndsWithLf);

    QIODevice &In;
    const int KeptBytes;
    QByteArray Buffer;
    int From = 0;
    int Size = 0;
    bool AtEnd = false;
    char Last = 0; // the last byte of the line so far
};
