#include "TPtyDevice.h"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

TPtyDevice::TPtyDevice()
{
    char name[256] = {};
    termios raw = {};
    cfmakeraw(&raw);
    if (openpty(&Master, &Slave, name, &raw, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    SlaveName = QString::fromLocal8Bit(name);
    fcntl(Master, F_SETFL, fcntl(Master, F_GETFL) | O_NONBLOCK);
    // A program the test starts must not inherit the ends: a master end held there would outlive a hang-up.
    fcntl(Master, F_SETFD, FD_CLOEXEC);
    fcntl(Slave, F_SETFD, FD_CLOEXEC);
    Worker = std::thread([this] { Run(); });
}

TPtyDevice::~TPtyDevice()
{
    Stop = true;
    Worker.join();
    if (Master >= 0)
        close(Master);
    close(Slave);
}

void TPtyDevice::SetIdentity(const TReply &Reply)
{
    std::lock_guard<std::mutex> guard(Lock);
    Identity = Reply;
}

void TPtyDevice::SetBlockReplies(const QList<TReply> &Replies)
{
    std::lock_guard<std::mutex> guard(Lock);
    BlockReplies = Replies;
}

void TPtyDevice::SetDefaultBlockReply(const TReply &Reply)
{
    std::lock_guard<std::mutex> guard(Lock);
    DefaultBlockReply = Reply;
}

void TPtyDevice::SetFinishReply(const TReply &Reply)
{
    std::lock_guard<std::mutex> guard(Lock);
    FinishReply = Reply;
}

void TPtyDevice::BabbleAfterBlock(int Block, const QByteArray &Text, int GapMs)
{
    std::lock_guard<std::mutex> guard(Lock);
    BabbleBlock = Block;
    BabbleText = Text;
    BabbleGapMs = GapMs;
}

void TPtyDevice::HangUpAtBlock(int Block)
{
    std::lock_guard<std::mutex> guard(Lock);
    HangUpBlock = Block;
}

void TPtyDevice::HangUpAfterBlock(int Block)
{
    std::lock_guard<std::mutex> guard(Lock);
    HangUpAfter = Block;
}

void TPtyDevice::SendRaw(const QByteArray &Bytes)
{
    std::lock_guard<std::mutex> guard(Lock);
    Output.append({NowMs(), Bytes});
}

void TPtyDevice::DropPendingOutput()
{
    std::lock_guard<std::mutex> guard(Lock);
    Output.clear();
    Babbling = false;
}

void TPtyDevice::SetBaudRate(int Baud)
{
    std::lock_guard<std::mutex> guard(Lock);
    ByteUs = Baud > 0 ? 10 * 1000 * 1000 / Baud : 0;
}

QList<QByteArray> TPtyDevice::Lines() const
{
    std::lock_guard<std::mutex> guard(Lock);
    return Received;
}

int TPtyDevice::BlockCount() const
{
    std::lock_guard<std::mutex> guard(Lock);
    return Blocks;
}

qint64 TPtyDevice::NowMs() const { return NowUs() / 1000; }

qint64 TPtyDevice::NowUs() const
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

void TPtyDevice::Queue(const TReply &Reply)
{
    qint64 due = NowMs();
    for (const QByteArray &piece : Reply.Pieces) {
        Output.append({due, piece});
        due += Reply.GapMs;
    }
}

void TPtyDevice::OnLine(const QByteArray &Line)
{
    Received.append(Line);
    if (Line.startsWith("#V")) {
        Queue(Identity);
    } else if (Line.startsWith("#K")) {
        ++Blocks;
        if (Blocks == HangUpBlock) {
            HungUp = true;
            return;
        }
        if (Blocks == BabbleBlock) {
            Babbling = true;
            return;
        }
        Queue(Blocks <= BlockReplies.size() ? BlockReplies[Blocks - 1] : DefaultBlockReply);
        HangUpWhenSent = Blocks == HangUpAfter;
    } else if (Line.startsWith("#S")) {
        Queue(FinishReply);
    }
}

void TPtyDevice::FlushDue()
{
    const qint64 now = NowMs();
    if (ByteUs > 0)
        FlushPaced(NowUs());
    else
        FlushAtOnce(now);
    if (Babbling && Output.isEmpty())
        Output.append({now + BabbleGapMs, BabbleText});
}

void TPtyDevice::FlushAtOnce(qint64 Ms)
{
    while (!Output.isEmpty() && Output.first().DueMs <= Ms) {
        QByteArray &bytes = Output.first().Bytes;
        const ssize_t written = write(Master, bytes.constData(), size_t(bytes.size()));
        if (written <= 0)
            return; // the pty is full; try again on the next round
        bytes.remove(0, int(written));
        if (bytes.isEmpty())
            Output.removeFirst();
    }
}

// Sends the bytes whose time on the paced line has passed; a piece that is due starts when the line is
// free of the one before.
void TPtyDevice::FlushPaced(qint64 Us)
{
    while (!Output.isEmpty() && Output.first().DueMs * 1000 <= Us) {
        QByteArray &bytes = Output.first().Bytes;
        OutboundFreeUs = std::max(OutboundFreeUs, Output.first().DueMs * 1000);
        const qint64 sent = std::min<qint64>(bytes.size(), (Us - OutboundFreeUs) / ByteUs);
        if (sent <= 0)
            return;
        const ssize_t written = write(Master, bytes.constData(), size_t(sent));
        if (written <= 0)
            return;
        OutboundFreeUs += written * ByteUs;
        bytes.remove(0, int(written));
        if (!bytes.isEmpty())
            return;
        Output.removeFirst();
    }
}

// Hands on the bytes from the program that the paced line has carried by now.
void TPtyDevice::TakeArrived(qint64 Us)
{
    const qint64 arrived = std::min<qint64>(OnTheLine.size(), (Us - InboundFreeUs) / ByteUs);
    if (arrived <= 0)
        return;
    Input.append(OnTheLine.left(int(arrived)));
    OnTheLine.remove(0, int(arrived));
    InboundFreeUs += arrived * ByteUs;
}

// A hang-up drops what the program has not read yet: the answer counts as taken once the terminal has
// held none of it for a while (the bytes reach the program's side of the terminal a little later).
bool TPtyDevice::AnswerTaken()
{
    int unread = 0;
    if (ioctl(Slave, FIONREAD, &unread) != 0 || unread > 0 || HangUpSinceMs < 0) {
        HangUpSinceMs = NowMs();
        return false;
    }
    return NowMs() - HangUpSinceMs >= 20;
}

void TPtyDevice::Run()
{
    while (!Stop) {
        pollfd fd = {Master, POLLIN, 0};
        poll(&fd, 1, 2);
        std::lock_guard<std::mutex> guard(Lock);
        char buffer[4096];
        ssize_t got;
        while ((got = read(Master, buffer, sizeof buffer)) > 0) {
            if (ByteUs == 0) {
                Input.append(buffer, int(got));
                continue;
            }
            if (OnTheLine.isEmpty()) // the line was idle until these bytes came
                InboundFreeUs = std::max(InboundFreeUs, NowUs());
            OnTheLine.append(buffer, int(got));
        }
        if (ByteUs > 0)
            TakeArrived(NowUs());
        int end;
        while (!HungUp && !HangUpWhenSent && (end = Input.indexOf("\r\n")) >= 0) {
            const QByteArray line = Input.left(end);
            Input.remove(0, end + 2);
            OnLine(line);
        }
        if (HungUp) {
            close(Master);
            Master = -1;
            return;
        }
        FlushDue();
        if (HangUpWhenSent && Output.isEmpty() && AnswerTaken()) {
            close(Master); // what came after the answer is never read
            Master = -1;
            return;
        }
    }
}
