#pragma once
// Owns one open file descriptor (a file, a socket, a lock) and closes it when it goes.
#include <utility>

class TFileDescriptor {
public:
    /// Takes Fd over; -1 holds nothing.
    explicit TFileDescriptor(int Fd = -1) noexcept
        : Fd(Fd)
    {
    }
    ~TFileDescriptor() { Reset(); }
    TFileDescriptor(TFileDescriptor&& Other) noexcept
        : Fd(Other.Release())
    {
    }
    TFileDescriptor& operator=(TFileDescriptor&& Other) noexcept
    {
        if (this != &Other)
            Reset(Other.Release());
        return *this;
    }
    TFileDescriptor(const TFileDescriptor&) = delete;
    TFileDescriptor& operator=(const TFileDescriptor&) = delete;

    /// The descriptor; -1 when none is held.
    int Get() const noexcept { return Fd; }
    /// Whether a descriptor is held.
    explicit operator bool() const noexcept { return Fd >= 0; }
    /// Hands the descriptor over to the caller, holding none from then on.
    int Release() noexcept { return std::exchange(Fd, -1); }
    /// Closes the descriptor held, if any, and holds Other instead.
    void Reset(int Other = -1) noexcept;
    /// Closes now and returns close()'s result, since a deferred write error may only show
    /// there; 0 when nothing was held.
    int Close() noexcept;

private:
    int Fd;
};
