#pragma once
// A lock that the threads an object may stop waiting for take before they touch it: a
// connection thread that outlived the server's bounded wait, a script thread still busy
// when its host goes.
//
// Any number of threads hold it at once. Close, on the owner's way out, takes it for good:
// it refuses new holds, cuts short every wait of Synchronize and waits for the threads that
// hold it, which never wait for anything but the owner's own short locks. Work queued to
// the main thread through the lock runs only while it is open. Copies share one lock, so a
// thread holding a copy never reaches freed memory, whoever ends first.
//
// Taking and releasing are one atomic step each, without a mutex: connection threads take
// the lock for every request.
#include <functional>
#include <memory>

class TMainThread;

class TOwnerLock {
    struct TState;

public:
    /// Held while a thread uses the owner; false when the lock is closed. A hold must not
    /// outlive the lock object it came from (the thread's own copy keeps the lock).
    class THold {
    public:
        THold() = default;
        ~THold();
        THold(THold&& Other) noexcept;
        THold(const THold&) = delete;
        THold& operator=(const THold&) = delete;
        THold& operator=(THold&&) = delete;
        explicit operator bool() const { return State != nullptr; }

    private:
        friend class TOwnerLock;
        explicit THold(TState* State);
        TState* State = nullptr;
    };

    /// An open lock; MainThread must outlive every moment the lock is open.
    explicit TOwnerLock(TMainThread& MainThread);

    /// Any thread: a hold, or an empty one when the lock is closed.
    THold Hold() const;

    /// Any thread: runs Work on the main thread while the lock is open and waits for it
    /// (at once on the main thread). False when Work did not run: the lock was closed
    /// before or while waiting.
    bool Synchronize(std::function<void()> Work) const;

    /// Any thread: queues Work for the main thread, which runs it only if the lock is
    /// still open then.
    void Queue(std::function<void()> Work) const;

    /// Main thread: refuses new holds, lets go of every Synchronize that waits and
    /// returns once no hold is left. Work queued through the lock must not close it.
    void Close() const;

private:
    std::shared_ptr<TState> State;
};
