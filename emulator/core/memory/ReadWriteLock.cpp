#include "emulator/core/memory/ReadWriteLock.h"

#include <system_error>

namespace {

void Check(int Result)
{
    if (Result != 0)
        throw std::system_error(Result, std::generic_category(), "read-write lock");
}

} // namespace

TReadWriteLock::TReadWriteLock()
{
    pthread_rwlockattr_t attributes;
    Check(pthread_rwlockattr_init(&attributes));
    // Without this a steady stream of readers could keep a writer waiting for ever.
    pthread_rwlockattr_setkind_np(&attributes, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
    const int result = pthread_rwlock_init(&Lock, &attributes);
    pthread_rwlockattr_destroy(&attributes);
    Check(result);
}

TReadWriteLock::~TReadWriteLock()
{
    pthread_rwlock_destroy(&Lock);
}

void TReadWriteLock::lock()
{
    Check(pthread_rwlock_wrlock(&Lock));
}

void TReadWriteLock::unlock()
{
    pthread_rwlock_unlock(&Lock);
}

void TReadWriteLock::lock_shared()
{
    Check(pthread_rwlock_rdlock(&Lock));
}

void TReadWriteLock::unlock_shared()
{
    pthread_rwlock_unlock(&Lock);
}
