#pragma once

#include <QIODevice>
#include <QTextCodec>
#include <cstdio>
#include <memory>

class QTextStream;

// torvik-keys' standard output or error on Windows. A console gets the text through the console's wide
// API, so that every Russian letter shows in cmd.exe and PowerShell whatever their code page; a file or
// a pipe gets UTF-8 with the line ends as written (binary mode: a key list keeps CR LF, never CR CR LF).
class TConsoleOutput : public QIODevice
{
public:
    explicit TConsoleOutput(FILE *File);
    ~TConsoleOutput() override;

    // Makes Stream write UTF-8 through the output of File; the device lives as long as the program.
    static void Attach(QTextStream &Stream, FILE *File);
    bool IsConsole() const { return Console != nullptr; }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *Data, qint64 MaxSize) override;
    qint64 writeData(const char *Data, qint64 Size) override;

private:
    bool WriteToConsole(const char *Data, qint64 Size);

    FILE *File;
    void *Console = nullptr;               // the console's handle; none when the output is redirected
    std::unique_ptr<QTextDecoder> Decoder; // keeps a UTF-8 sequence split between two writes
};
