#include "common/runtime/OwnerLock.h"

#include "common/runtime/MainThread.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <utility>

struct TOwnerLock::TState {
    explicit TState(TMainThread& MainThread)
        : MainThread(MainThread)
    {
    }

    // The top bit of Holds: the lock is closed.
    static constexpr uint32_t ClosedFlag = uint32_t { 1 } << 31;

    bool Open() const { return (Holds.load(std::memory_order_acquire) & ClosedFlag) == 0; }

    bool Hold()
    {
        // Counted first, checked after: a Close that comes later waits for this hold.
        if ((Holds.fetch_add(1, std::memory_order_acquire) & ClosedFlag) == 0)
            return true;
        Release();
        return false;
    }

    void Release()
    {
        // The last hold of a closed lock lets Close return.
        if (Holds.fetch_sub(1, std::memory_order_release) == ClosedFlag + 1)
            Holds.notify_all();
    }

    TMainThread& MainThread;
    // Holds taken, plus ClosedFlag once the lock is closed.
    std::atomic<uint32_t> Holds { 0 };
    // Lets Synchronize wait for its work or the closing, whichever comes first.
    std::mutex Mutex;
    std::condition_variable Changed;
};

TOwnerLock::THold::THold(TState* State)
    : State(State)
{
}

TOwnerLock::THold::THold(THold&& Other) noexcept
    : State(std::exchange(Other.State, nullptr))
{
}

TOwnerLock::THold::~THold()
{
    if (State)
        State->Release();
}

TOwnerLock::TOwnerLock(TMainThread& MainThread)
    : State(std::make_shared<TState>(MainThread))
{
}

TOwnerLock::THold TOwnerLock::Hold() const
{
    return State->Hold() ? THold(State.get()) : THold();
}

bool TOwnerLock::Synchronize(std::function<void()> Work) const
{
    // The hold keeps the main thread reachable until the work is queued, and Close waiting.
    const THold hold = Hold();
    if (!hold)
        return false;
    if (State->MainThread.IsMainThread()) {
        Work();
        return true;
    }
    auto done = std::make_shared<bool>(false); // guarded by the state's mutex
    State->MainThread.Queue([state = State, done, work = std::move(Work)] {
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
            finish();
            throw;
        }
        finish();
    });
    std::unique_lock lock(State->Mutex);
    State->Changed.wait(lock, [&] { return *done || !State->Open(); });
    return *done;
}

void TOwnerLock::Queue(std::function<void()> Work) const
{
    const THold hold = Hold();
    if (!hold)
        return;
    State->MainThread.Queue([state = State, work = std::move(Work)] {
        // Close runs on the main thread too, so the lock cannot close while work runs.
        if (state->Open())
            work();
    });
}

void TOwnerLock::Close() const
{
    {
        // Under the mutex, so that a Synchronize about to wait sees the lock closed.
        std::lock_guard lock(State->Mutex);
        State->Holds.fetch_or(TState::ClosedFlag, std::memory_order_relaxed);
    }
    State->Changed.notify_all();
    for (uint32_t holds = State->Holds.load(std::memory_order_acquire); holds != TState::ClosedFlag;
         holds = State->Holds.load(std::memory_order_acquire))
        State->Holds.wait(holds, std::memory_order_acquire);
}
