#pragma once
// A set of event handlers that one thread may change while others raise them. Raising
// copies a shared pointer under a short lock and calls the handler outside it; a change
// replaces the whole set, so a handler being called is never changed under its caller.
#include <memory>
#include <mutex>

template <class TEvents> class TSharedEvents {
public:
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
    }

    /// Removes every handler.
    void Clear()
    {
        auto none = std::make_shared<const TEvents>();
        std::lock_guard lock(Mutex);
        Current = std::move(none);
    }

private:
    mutable std::mutex Mutex;
    std::shared_ptr<const TEvents> Current = std::make_shared<const TEvents>();
};
