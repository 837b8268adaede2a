#include "common/runtime/OwnerGate.h"

#include "common/runtime/MainThread.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <utility>

struct TOwnerGate::TState {
    explicit TState(TMainThread& MainThread)
        : MainThread(MainThread)
    {
    }

    // The top bit of Passes: the gate is closed.
    static constexpr uint32_t ClosedFlag = uint32_t { 1 } << 31;

    bool Open() const { return (Passes.load(std::memory_order_acquire) & ClosedFlag) == 0; }

    bool Enter()
    {
        // Counted first, checked after: a Close that comes later waits for this pass.
        if ((Passes.fetch_add(1, std::memory_order_acquire) & ClosedFlag) == 0)
            return true;
        Leave();
        return false;
    }

    void Leave()
    {
        // The last pass of a closed gate lets Close return.
        if (Passes.fetch_sub(1, std::memory_order_release) == ClosedFlag + 1)
            Passes.notify_all();
    }

    TMainThread& MainThread;
    // Passes held, plus ClosedFlag once the gate is closed.
    std::atomic<uint32_t> Passes { 0 };
    // Lets Synchronize wait for its work or the closing, whichever comes first.
    std::mutex Mutex;
    std::condition_variable Changed;
};

TOwnerGate::TPass::TPass(TState* State)
    : State(State)
{
}

TOwnerGate::TPass::TPass(TPass&& Other) noexcept
    : State(std::exchange(Other.State, nullptr))
{
}

TOwnerGate::TPass::~TPass()
{
    if (State)
        State->Leave();
}

TOwnerGate::TOwnerGate(TMainThread& MainThread)
    : State(std::make_shared<TState>(MainThread))
{
}

TOwnerGate::TPass TOwnerGate::Enter() const
{
    return State->Enter() ? TPass(State.get()) : TPass();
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
    {
        // Under the mutex, so that a Synchronize about to wait sees the gate closed.
        std::lock_guard lock(State->Mutex);
        State->Passes.fetch_or(TState::ClosedFlag, std::memory_order_relaxed);
    }
    State->Changed.notify_all();
    for (uint32_t passes = State->Passes.load(std::memory_order_acquire); passes != TState::ClosedFlag;
         passes = State->Passes.load(std::memory_order_acquire))
        State->Passes.wait(passes, std::memory_order_acquire);
}
