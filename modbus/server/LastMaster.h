#pragma once
// The address of the master whose request came last, kept by the connection threads for
// a status line. A connection hands over its address text once; a request from the same
// connection as the one before costs one atomic read.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

class TLastMaster {
public:
    /// Notes that a request came from the master whose address Peer holds.
    void Note(const std::shared_ptr<const std::string>& Peer)
    {
        if (Current.load(std::memory_order_acquire) == Peer.get())
            return;
        const std::lock_guard lock(Lock);
        // Held keeps the text alive, so no other connection's text can take its address.
        Held = Peer;
        Current.store(Peer.get(), std::memory_order_release);
    }

    /// The address noted last; empty before the first request.
    std::string Address() const
    {
        const std::lock_guard lock(Lock);
        return Held ? *Held : std::string();
    }

private:
    std::atomic<const std::string*> Current { nullptr };
    mutable std::mutex Lock;
    std::shared_ptr<const std::string> Held; ///< guarded by Lock
};
