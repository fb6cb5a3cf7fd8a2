#include "core/device/TBoundedOpen.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace {

// Shared by the caller and the thread that opens: whichever finishes last frees it.
struct TOpenAttempt {
    std::mutex Lock;
    std::condition_variable Finished;
    bool Done = false;
};

void TryOpen(const std::wstring &Location, const std::shared_ptr<TOpenAttempt> &Attempt)
{
    // The same access as QSerialPort's own open, so that a port in use fails here as there.
    HANDLE handle = CreateFileW(Location.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OVERLAPPED, nullptr);
    if (handle != INVALID_HANDLE_VALUE)
        CloseHandle(handle);
    std::lock_guard<std::mutex> lock(Attempt->Lock);
    Attempt->Done = true;
    Attempt->Finished.notify_all();
}

} // namespace

bool TBoundedOpen::Blocks(const QString &PortName, int Ms)
{
    // "COM7" or its device path "\\.\COM7", as the port list gives it.
    const QString prefix = QStringLiteral("\\\\.\\");
    const QString location = PortName.startsWith(prefix) ? PortName : prefix + PortName;
    auto attempt = std::make_shared<TOpenAttempt>();
    std::thread(TryOpen, location.toStdWString(), attempt).detach();
    std::unique_lock<std::mutex> lock(attempt->Lock);
    attempt->Finished.wait_for(lock, std::chrono::milliseconds(Ms), [&] { return attempt->Done; });
    return !attempt->Done;
}
