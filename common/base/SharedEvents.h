#pragma once
// A set of event handlers that one thread may change while others raise them. Raising
// copies a shared pointer under a short lock and calls the handler outside it; a change
// replaces the whole set, so a handler being called is never changed under its caller.
// A thread that raises events per request keeps a TCopy instead, which takes the set
// again only after a change: such threads share no lock and no reference count.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

template <class TEvents> class TSharedEvents {
public:
    /// One thread's copy of the handlers of From, which outlives it.
    class TCopy {
    public:
        explicit TCopy(const TSharedEvents& From)
            : From(From)
        {
        }
        /// The handlers as they are now; held until the next call.
        const TEvents& Current()
        {
            // Read before the set: a change racing this leaves the version behind the
            // set, and the next call takes the set again.
            const uint64_t version = From.Version.load(std::memory_order_acquire);
            if (!Events || version != Seen) {
                Events = From.Snapshot();
                Seen = version;
            }
            return *Events;
        }

    private:
        const TSharedEvents& From;
        std::shared_ptr<const TEvents> Events;
        uint64_t Seen = 0;
    };

    /// The handlers as they are now; kept alive while the caller holds them.
    std::shared_ptr<const TEvents> Snapshot() const
    {
        std::lock_guard lock(Mutex);
        return Current;
    }

    /// Applies Change to a copy of the handlers and makes the copy current.
    template <class TChange> void Change(TChange&& Apply)
    {
        std::lock_guard lock(Mutex);
        auto events = std::make_shared<TEvents>(*Current);
        Apply(*events);
        Current = std::move(events);
        Version.fetch_add(1, std::memory_order_release);
    }

    /// Removes every handler.
    void Clear()
    {
        auto none = std::make_shared<const TEvents>();
        std::lock_guard lock(Mutex);
        Current = std::move(none);
        Version.fetch_add(1, std::memory_order_release);
    }

private:
    mutable std::mutex Mutex;
    std::shared_ptr<const TEvents> Current = std::make_shared<const TEvents>();
    /// Counts the changes, for the copies.
    std::atomic<uint64_t> Version { 0 };
};
