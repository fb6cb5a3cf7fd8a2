// The Windows build of the suite has no pseudo-terminals: the tests that would use the emulator skip
// (TORVIK_NEEDS_PTY), and this stands in for it so that their programs still build.
#include "TPtyDevice.h"

TPtyDevice::TPtyDevice() = default;
TPtyDevice::~TPtyDevice() = default;
void TPtyDevice::SetIdentity(const TReply &) {}
void TPtyDevice::SetBlockReplies(const QList<TReply> &) {}
void TPtyDevice::SetDefaultBlockReply(const TReply &) {}
void TPtyDevice::SetFinishReply(const TReply &) {}
void TPtyDevice::BabbleAfterBlock(int, const QByteArray &, int) {}
void TPtyDevice::HangUpAtBlock(int) {}
void TPtyDevice::HangUpAfterBlock(int) {}
void TPtyDevice::SendRaw(const QByteArray &) {}
void TPtyDevice::DropPendingOutput() {}
void TPtyDevice::SetBaudRate(int) {}
QList<QByteArray> TPtyDevice::Lines() const { return {}; }
int TPtyDevice::BlockCount() const { return 0; }
