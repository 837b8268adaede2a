/*
 * Close gives the descriptor up before closing it, so the destructor cannot close it twice.
 */
#include "common/base/FileDescriptor.h"

#include <unistd.h>

void TFileDescriptor::Reset(int Other) noexcept
{
    if (Fd >= 0)
        close(Fd);
    Fd = Other;
}

int TFileDescriptor::Close() noexcept
{
    const int fd = Release();
    return fd >= 0 ? close(fd) : 0;
}
