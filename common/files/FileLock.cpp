/*
 * Opens the lock file and tries flock about every 5 ms until it succeeds or Limit has passed. The
 * lock then lasts as long as the File member keeps the descriptor open.
 */
#include "common/files/FileLock.h"

#include "common/base/Errors.h"
#include "common/base/Translation.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <system_error>
#include <thread>

TFileLock::TFileLock(const std::string& LockFile, std::chrono::milliseconds Limit)
    : File(open(LockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644))
{
    if (!File)
        throw EFileError(Format(
            Tr("Cannot create file \"%s\". %s"), LockFile.c_str(), std::generic_category().message(errno).c_str()));
    // Polled, so that a holder that hangs costs this program a message, not its main thread.
    const auto deadline = std::chrono::steady_clock::now() + Limit;
    while (flock(File.Get(), LOCK_EX | LOCK_NB) != 0) {
        // A lock held elsewhere or an interrupted call is tried again; other errors throw at once.
        // The deadline is checked after a try, so a Limit of zero still makes one.
        if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline)
            throw EFileError(Format(Tr("\"%s\" is locked by another program."), LockFile.c_str()));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}
