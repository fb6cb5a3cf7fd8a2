/*
 * Passes strings from a writing thread to a reading one through one text buffer and a list of end
 * offsets. The writer gathers strings without the lock and moves them over in batches under Mutex,
 * waking the reader, which copies strings out by index. Finish() must end the writing, or a reader
 * waiting for a string that never comes would not wake.
 */
#include "core/table/workbook/TSharedStrings.h"

#include <QMutexLocker>

namespace {

const size_t PublishEvery = 256;

} // namespace

void TSharedStrings::Append(QStringView Text)
{
    PendingText.insert(PendingText.end(), Text.utf16(), Text.utf16() + Text.size());
    PendingLengths.push_back(Text.size());
    if (PendingLengths.size() >= PublishEvery)
        Publish();
}

void TSharedStrings::Publish()
{
    QMutexLocker lock(&Mutex);
    qint64 end = Ends.empty() ? 0 : Ends.back();
    Text.insert(Text.end(), PendingText.begin(), PendingText.end());
    for (const qint64 length : PendingLengths)
        Ends.push_back(end += length);
    PendingText.clear();
    PendingLengths.clear();
    Grown.wakeAll();
}

void TSharedStrings::Finish(const TWorkbookError &Error)
{
    // Publish() takes Mutex itself and a QMutex is not recursive, so it has to run before the lock
    // below.
    Publish();
    QMutexLocker lock(&Mutex);
    Done = true;
    Failure = Error;
    PendingText = std::vector<char16_t>();
    PendingLengths = std::vector<qint64>();
    Grown.wakeAll();
}

bool TSharedStrings::Abandoned() const
{
    QMutexLocker lock(&Mutex);
    return Given;
}

bool TSharedStrings::Copy(qint64 Index, QString &Out)
{
    QMutexLocker lock(&Mutex);
    while (Index >= qint64(Ends.size()) && !Done)
        Grown.wait(&Mutex);
    if (Index < 0 || Index >= qint64(Ends.size()))
        return false;
    // With Ends 3, 3, 7, string 1 is empty and string 2 is units 3 to 6.
    const qint64 start = Index == 0 ? 0 : Ends[size_t(Index) - 1];
    // Copied out under the lock, since the writer's next batch may move Text to other memory.
    Out.resize(0);
    Out.append(reinterpret_cast<const QChar *>(Text.data() + start), int(Ends[size_t(Index)] - start));
    return true;
}

void TSharedStrings::Abandon()
{
    QMutexLocker lock(&Mutex);
    Given = true;
}

TWorkbookError TSharedStrings::Error() const
{
    QMutexLocker lock(&Mutex);
    return Failure;
}

void TSharedStrings::Clear()
{
    QMutexLocker lock(&Mutex);
    Text = std::vector<char16_t>();
    Ends = std::vector<qint64>();
}
