/*
 * Lets other threads hand work to the main thread for an owner that may go away first. A caller
 * holds a pass while it uses the main thread, and Close refuses new passes, wakes the waiting
 * callers and returns once the last pass is gone. Queued closures share the state, so they can
 * still run after the gate is destroyed and find it closed.
 */
#include "common/runtime/OwnerGate.h"

#include "common/runtime/MainThread.h"

#include <condition_variable>
#include <mutex>

struct TOwnerGate::TState {
    explicit TState(TMainThread& MainThread)
        : MainThread(MainThread)
    {
    }

    bool Open()
    {
        std::lock_guard lock(Mutex);
        return !Closed;
    }

    TMainThread& MainThread;
    std::mutex Mutex;
    std::condition_variable Changed;
    bool Closed = false;
    // Number of live passes; Close waits for zero, so a thread holding a pass must not call it.
    int Inside = 0;
};

TOwnerGate::TPass::TPass(std::shared_ptr<TState> State)
    : State(std::move(State))
{
}

TOwnerGate::TPass::TPass(TPass&& Other) noexcept
    : State(std::move(Other.State))
{
}

TOwnerGate::TPass::~TPass()
{
    // A refused or moved-from pass has no state and was not counted, or is counted by its new
    // holder.
    if (!State)
        return;
    std::lock_guard lock(State->Mutex);
    if (--State->Inside == 0)
        State->Changed.notify_all();
}

TOwnerGate::TOwnerGate(TMainThread& MainThread)
    : State(std::make_shared<TState>(MainThread))
{
}

TOwnerGate::TPass TOwnerGate::Enter() const
{
    // Testing Closed and counting the pass under one lock means Close either sees this pass or has
    // already refused it.
    std::lock_guard lock(State->Mutex);
    if (State->Closed)
        return {};
    ++State->Inside;
    return TPass(State);
}

bool TOwnerGate::Synchronize(std::function<void()> Work) const
{
    // The pass keeps the main thread reachable until the work is queued, and Close waiting.
    const TPass pass = Enter();
    if (!pass)
        return false;
    if (State->MainThread.IsMainThread()) {
        Work();
        return true;
    }
    auto done = std::make_shared<bool>(false); // guarded by the state's mutex
    State->MainThread.Queue([state = State, done, work = std::move(Work)] {
        // After Close the objects the work refers to may be gone, so it is dropped unrun.
        if (!state->Open())
            return;
        auto finish = [&] {
            std::lock_guard lock(state->Mutex);
            *done = true;
            state->Changed.notify_all();
        };
        try {
            work();
        } catch (...) {
            // Wakes the caller before the exception travels on to the main thread; Synchronize
            // then returns true although the work threw.
            finish();
            throw;
        }
        finish();
    });
    // Declared after pass, so it unlocks before the pass's destructor takes the same mutex.
    std::unique_lock lock(State->Mutex);
    // Closing ends the wait even if the work is still queued; done is then false and so is the
    // result.
    State->Changed.wait(lock, [&] { return *done || State->Closed; });
    return *done;
}

void TOwnerGate::Queue(std::function<void()> Work) const
{
    const TPass pass = Enter();
    if (!pass)
        return;
    State->MainThread.Queue([state = State, work = std::move(Work)] {
        // Close runs on the main thread too, so the gate cannot close while work runs.
        if (state->Open())
            work();
    });
}

void TOwnerGate::Close() const
{
    std::unique_lock lock(State->Mutex);
    State->Closed = true;
    State->Changed.notify_all();
    // Waiting releases the mutex, which the leaving passes need in order to count themselves out.
    State->Changed.wait(lock, [this] { return State->Inside == 0; });
}
