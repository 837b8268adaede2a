#pragma once
// A front worker's connections that have no request under way, the one idle longest
// first, kept in the connections themselves so that a request going in or out of a
// connection costs two pointer moves and no allocation. The time of the first is published
// for the listener, which picks the worker whose idlest connection makes room for a new one.
#include <atomic>
#include <cstdint>

/// What a connection carries to be in the list.
struct TIdleLink {
    TIdleLink* IdlePrev = nullptr;
    TIdleLink* IdleNext = nullptr;
    bool Idle = false;
    int64_t IdleSince = 0; ///< steady clock, ns
};

class TIdleFronts {
public:
    /// No idle connection.
    static constexpr int64_t None = INT64_MAX;

    /// Link, not in the list, has been idle since Since; one accepted before the last
    /// connection fell idle counts from then, so that the list stays in order.
    void Add(TIdleLink& Link, int64_t Since)
    {
        Link.Idle = true;
        Link.IdleSince = Tail != nullptr && Tail->IdleSince > Since ? Tail->IdleSince : Since;
        Link.IdlePrev = Tail;
        Link.IdleNext = nullptr;
        (Tail != nullptr ? Tail->IdleNext : Head) = &Link;
        Tail = &Link;
        Publish();
    }
    /// Link, in the list, is at work again or gone.
    void Remove(TIdleLink& Link)
    {
        (Link.IdlePrev != nullptr ? Link.IdlePrev->IdleNext : Head) = Link.IdleNext;
        (Link.IdleNext != nullptr ? Link.IdleNext->IdlePrev : Tail) = Link.IdlePrev;
        Link.Idle = false;
        Link.IdlePrev = Link.IdleNext = nullptr;
        Publish();
    }
    /// The connection idle longest; none when every one is at work.
    TIdleLink* Idlest() const { return Head; }
    /// Since when the idlest has been idle, None without one; any thread.
    int64_t IdlestSince() const { return Published.load(std::memory_order_relaxed); }

private:
    void Publish() { Published.store(Head != nullptr ? Head->IdleSince : None, std::memory_order_relaxed); }

    TIdleLink* Head = nullptr;
    TIdleLink* Tail = nullptr;
    std::atomic<int64_t> Published { None };
};
