#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>
#include <mutex>
#include <thread>

// An emulated device on the far side of a real pseudo-terminal. The program opens PortName() like any
// serial port; the emulator answers by script and records every line it received (without CR LF).
class TPtyDevice
{
public:
    struct TReply {
        QList<QByteArray> Pieces; // sent one after another, GapMs apart; none: silence
        int GapMs = 0;

        static TReply Line(const QByteArray &Text) { return {{Text + "\r\n"}, 0}; }
        static TReply Silent() { return {}; }
    };

    TPtyDevice();
    ~TPtyDevice();
    TPtyDevice(const TPtyDevice &) = delete;
    TPtyDevice &operator=(const TPtyDevice &) = delete;

    QString PortName() const { return SlaveName; }

    // Scripting; set before the program talks to the device.
    void SetIdentity(const TReply &Reply);              // answer to "#V" (default "#Torvik 1.0")
    void SetBlockReplies(const QList<TReply> &Replies); // answers to the "#K" lines in turn
    void SetDefaultBlockReply(const TReply &Reply);     // after the list above (default "#OK")
    void SetFinishReply(const TReply &Reply);           // answer to "#S" (default "#OK")
    // From this "#K" line on, sends Text every GapMs without ever ending a line.
    void BabbleAfterBlock(int Block, const QByteArray &Text = "bla bla bla ", int GapMs = 5);
    void HangUpAtBlock(int Block);         // closes its end when this "#K" line arrives
    void HangUpAfterBlock(int Block);      // answers this "#K" line, then closes its end (unplugged)
    void SendRaw(const QByteArray &Bytes); // bytes the device sends on its own
    void DropPendingOutput();              // the device stops talking (bytes already sent stay)
    // From now on the line runs at Baud (eight data bits, one stop bit: ten bits a byte) in both
    // directions: a line from the program is taken when its last byte would have arrived, and replies
    // leave byte by byte at that rate. 0, the default: bytes pass as fast as the pseudo-terminal takes them.
    void SetBaudRate(int Baud);

    QList<QByteArray> Lines() const;
    int BlockCount() const;

private:
    struct TPending {
        qint64 DueMs;
        QByteArray Bytes;
    };
    void Run();
    void OnLine(const QByteArray &Line);
    void Queue(const TReply &Reply);
    void FlushDue();
    void FlushAtOnce(qint64 Ms);
    void FlushPaced(qint64 Us);
    void TakeArrived(qint64 Us);
    bool AnswerTaken();
    qint64 NowMs() const;
    qint64 NowUs() const;

    int Master = -1;
    int Slave = -1;
    QString SlaveName;
    std::thread Worker;
    std::atomic<bool> Stop{false};
    mutable std::mutex Lock;
    TReply Identity = TReply::Line("#Torvik 1.0");
    QList<TReply> BlockReplies;
    TReply DefaultBlockReply = TReply::Line("#OK");
    TReply FinishReply = TReply::Line("#OK");
    int BabbleBlock = -1;
    QByteArray BabbleText;
    int BabbleGapMs = 5;
    int HangUpBlock = -1;
    int HangUpAfter = -1;
    bool HangUpWhenSent = false;
    qint64 HangUpSinceMs = -1;
    bool Babbling = false;
    bool HungUp = false;
    QList<QByteArray> Received;
    int Blocks = 0;
    QByteArray Input;
    QList<TPending> Output;
    qint64 ByteUs = 0;         // the time one byte takes on a paced line; 0: not paced
    QByteArray OnTheLine;      // read from the program, not yet arrived at the paced line's rate
    qint64 InboundFreeUs = 0;  // when the inbound line has carried every byte taken so far
    qint64 OutboundFreeUs = 0; // when the outbound line is free for the next byte
};

// At the start of a test that uses the emulator: Windows has no pseudo-terminals, so there the test skips
// (tst_winecom runs the Windows device tests on Wine COM ports linked to the emulator instead).
#ifdef Q_OS_WIN
#define TORVIK_NEEDS_PTY() QSKIP("the device emulator needs a pseudo-terminal")
#else
#define TORVIK_NEEDS_PTY() static_cast<void>(0)
#endif
