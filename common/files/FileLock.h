#pragma once
// An exclusive lock between programs on a lock file of its own (flock). The data it guards
// is replaced by rename when written, so that file cannot carry the lock itself. The
// system drops the lock with its last descriptor, also when a program dies holding it.
#include "common/base/FileDescriptor.h"

#include <chrono>
#include <string>

class TFileLock {
public:
    /// Creates LockFile when missing and takes the lock, waiting up to Limit for another
    /// holder. Throws EFileError naming the file when it cannot be made or stays locked.
    explicit TFileLock(const std::string& LockFile, std::chrono::milliseconds Limit = std::chrono::seconds(5));

private:
    TFileDescriptor File;
};
