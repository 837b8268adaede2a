#pragma once
// A set of files written as a whole: a project of several files that must never be found
// half old, half new.
//
// A save of the set, under the set's folder lock (TFileSetLock, which an open of the set
// takes as well):
// 1. completes or removes what an earlier, interrupted save of the same set left behind;
// 2. writes every file to a temporary file beside it and syncs it; a failure here removes
//    the temporaries and leaves every old file as it was;
// 3. commits: a small journal ".FIRST.saving" naming the temporaries is written (through
//    a temporary of its own, so it is whole or missing) and the folder synced;
// 4. renames each temporary over its file, syncs the folder and removes the journal.
// After a crash at any instant, the next save or open of the set finds either no journal
// (the old files hold, the temporaries are removed) or the journal (the renames it names
// are done again: the new files hold). The journal and the temporaries are hidden names
// that no program reads as a project file, and neither stays after a save that succeeded.
#include "common/base/FileDescriptor.h"

#include <string>
#include <vector>

/// One file of a set and its whole new content.
struct TFileContent {
    std::string FileName;
    std::string Bytes;
};

/// The journal of the set whose first file is FirstFile: ".NAME.saving" beside it.
std::string FileSetJournal(const std::string& FirstFile);

/// Holds the lock of the folder of a set of files and, once held, completes or removes
/// what an interrupted save of exactly these files left behind (never another set's
/// files). Reading the set while the lock is held sees it whole. A folder that does not
/// exist or cannot be locked is read without the lock.
class TFileSetLock {
public:
    /// Takes the lock (waiting up to 5 s for another save) and recovers the set. Throws
    /// EFileError "Cannot open file" naming the file that cannot be completed, or naming
    /// the folder when another program keeps it locked.
    explicit TFileSetLock(const std::vector<std::string>& FileNames);
    TFileSetLock(const TFileSetLock&) = delete;
    TFileSetLock& operator=(const TFileSetLock&) = delete;

private:
    TFileDescriptor Folder;
};

/// Replaces the files of the set by their new content as a whole, in the order given; the
/// first file names the set's journal. All files lie in one folder, whose lock Lock holds
/// (taken for the same files). Throws EFileError
/// "Cannot create file" naming the first file that cannot be written, every old file
/// then staying as it was; a failure after the commit leaves the journal for the next
/// open or save to complete.
void WriteFileSet(const TFileSetLock& Lock, const std::vector<TFileContent>& Files);
