#pragma once
// A count that threads raise and a test waits on, always with a deadline.
#include <chrono>
#include <condition_variable>
#include <mutex>

class TTestCounter {
public:
    void Add()
    {
        std::lock_guard lock(Mutex);
        ++Count;
        Changed.notify_all();
    }

    int Value()
    {
        std::lock_guard lock(Mutex);
        return Count;
    }

    /// True once the count has reached Target, false when Limit passed first.
    bool WaitFor(int Target, std::chrono::milliseconds Limit = std::chrono::seconds(5))
    {
        std::unique_lock lock(Mutex);
        return Changed.wait_for(lock, Limit, [&] { return Count >= Target; });
    }

private:
    std::mutex Mutex;
    std::condition_variable Changed;
    int Count = 0;
};
