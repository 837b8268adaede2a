#pragma once
// The memory's lock: any number of readers hold it at once, a writer holds it alone, and a
// writer that waits goes before readers that come after it, so connections that read
// without pause neither queue behind each other nor keep a write out.
//
// The member names are the standard library's, so std::lock_guard and std::shared_lock
// take it. A reader must not take it again while it holds it: a waiting writer would hold
// the second read up for ever.
#include <pthread.h>

class TReadWriteLock {
public:
    TReadWriteLock();
    ~TReadWriteLock();
    TReadWriteLock(const TReadWriteLock&) = delete;
    TReadWriteLock& operator=(const TReadWriteLock&) = delete;

    /// Takes the lock alone.
    void lock();
    void unlock();
    /// Takes the lock beside other readers.
    void lock_shared();
    void unlock_shared();

private:
    pthread_rwlock_t Lock;
};
