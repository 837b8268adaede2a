#pragma once
// The way in to an object for threads that it may stop waiting for: a connection thread
// that outlived the server's bounded wait, a script thread still busy when its host goes.
//
// A thread enters before it touches the owner and leaves when done. Close, on the owner's
// way out, refuses new entries, cuts short every wait of Synchronize and waits for the
// threads inside, which never wait for anything but the owner's own short locks. Work
// handed to the main thread through the gate runs only while it is open. Copies share one
// gate, so a thread holding a copy never reaches freed memory, whoever ends first.
//
// Entering and leaving are one atomic step each, without a lock: connection threads pass
// the gate for every request.
#include <functional>
#include <memory>

class TMainThread;

class TOwnerGate {
    struct TState;

public:
    /// Held while a thread uses the owner; false when the gate is closed. A pass must not
    /// outlive the gate object it came from (the thread's own copy keeps the gate).
    class TPass {
    public:
        TPass() = default;
        ~TPass();
        TPass(TPass&& Other) noexcept;
        TPass(const TPass&) = delete;
        TPass& operator=(const TPass&) = delete;
        TPass& operator=(TPass&&) = delete;
        explicit operator bool() const { return State != nullptr; }

    private:
        friend class TOwnerGate;
        explicit TPass(TState* State);
        TState* State = nullptr;
    };

    /// An open gate; MainThread must outlive every moment the gate is open.
    explicit TOwnerGate(TMainThread& MainThread);

    /// Any thread: a pass, or an empty one when the gate is closed.
    TPass Enter() const;

    /// Any thread: runs Work on the main thread while the gate is open and waits for it
    /// (at once on the main thread). False when Work did not run: the gate was closed
    /// before or while waiting.
    bool Synchronize(std::function<void()> Work) const;

    /// Any thread: queues Work for the main thread, which runs it only if the gate is
    /// still open then.
    void Queue(std::function<void()> Work) const;

    /// Main thread: refuses new passes, lets go of every Synchronize that waits and
    /// returns once no pass is held. Work handed over must not close the gate.
    void Close() const;

private:
    std::shared_ptr<TState> State;
};
