/*
 * Carries many requests at a time over one connection, with the requesting threads doing the work
 * under one lock. Exchange opens the connection if need be, enters a waiter in Pending and writes
 * the request; then it either reads for everybody through ReadOnce, Take and Deliver, or sleeps on
 * its waiter. Pending points to waiters on those threads' stacks, so an entry must be erased or
 * set to null before its Exchange returns.
 */
#include "dispatcher/core/EmulatorLink.h"

#include <algorithm>
#include <cstring>

TEmulatorLink::TEmulatorLink(uint16_t Port, std::chrono::milliseconds ConnectTimeout)
    : Connector("127.0.0.1", Port, ConnectTimeout, ConnectTimeout)
{
}

TEmulatorLink::~TEmulatorLink()
{
    std::lock_guard guard(Lock);
    Drop();
}

TExchangeResult TEmulatorLink::Exchange(
    std::span<const uint8_t> Request, TModBusRequestBuffer& Answer, TClock::time_point Deadline)
{
    std::unique_lock guard(Lock);
    TExchangeResult result;
    if (Aborted)
        return result;
    // Also finds a connection that the emulator has closed (it was restarted): it is
    // opened again at once instead of costing this request.
    if (Connection && !Reading)
        Take(Connection, Connection->Read(Received, std::chrono::milliseconds(0)));
    // Each return below reports the stage set last, so the stage moves on only after its step has
    // succeeded.
    result.Stage = TExchangeStage::NotConnected;
    if (!Open(guard))
        return result;
    result.Stage = TExchangeStage::Connected;
    uint16_t id = 0;
    if (!TakeId(id)) {
        Drop();
        return result;
    }
    TModBusRequestBuffer frame;
    std::copy(Request.begin(), Request.end(), frame.begin());
    PutWord(frame, TransactionIDOffset, id);
    // With client identifier 7 and link identifier 300, the request goes out as 300 and Deliver
    // puts 7 back into the answer.
    TWaiter waiter(Answer, GetWord(Request, TransactionIDOffset));
    Pending.emplace(id, &waiter);
    try {
        Connection->Write(std::span(frame).first(Request.size()));
    } catch (const ESocketError&) {
        Drop();
        return result;
    }
    result.Stage = TExchangeStage::Sent;
    for (;;) {
        // Looked at before the deadline, so an answer taken by the last read still counts.
        if (waiter.AnswerSize > 0) {
            result.Stage = TExchangeStage::Answered;
            result.AnswerSize = waiter.AnswerSize;
            break;
        }
        if (waiter.Failed)
            break;
        if (TClock::now() >= Deadline) {
            // Must come before the waiter leaves the stack, or Deliver would write through a
            // dangling pointer.
            Abandon(id);
            break;
        }
        if (!Reading)
            ReadOnce(guard, Deadline);
        else
            waiter.Wake.wait_until(guard, Deadline);
    }
    // Off the link now: someone else reads on, if anybody waits.
    if (!Reading)
        WakeReader();
    return result;
}

void TEmulatorLink::Abort()
{
    // First, so that an attempt to connect under way gives up and frees the lock.
    Connector.Abort();
    std::lock_guard guard(Lock);
    Aborted = true;
    Drop();
    ConnectDone.notify_all();
}

bool TEmulatorLink::Open(std::unique_lock<std::mutex>& Guard)
{
    if (Connection)
        return true;
    if (Connecting) {
        // The count, not Connecting, tells that this attempt is over: another may already have
        // begun when this thread wakes.
        const uint64_t attempt = ConnectAttempts;
        ConnectDone.wait(Guard, [&] { return ConnectAttempts != attempt || Aborted; });
        return Connection != nullptr;
    }
    Connecting = true;
    int socket = -1;
    Guard.unlock();
    try {
        Connector.Connect();
        socket = Connector.TakeSocket();
    } catch (const ESocketError&) {
    }
    Guard.lock();
    Connecting = false;
    ++ConnectAttempts;
    ConnectDone.notify_all();
    if (socket < 0)
        return false;
    auto connection = std::make_shared<TTcpConnection>(socket);
    if (Aborted)
        return false;
    Connection = std::move(connection);
    // A fresh framer, so that half a frame from the former connection cannot run into the new
    // answers.
    Framer.emplace(Received.size());
    return true;
}

void TEmulatorLink::ReadOnce(std::unique_lock<std::mutex>& Guard, TClock::time_point Deadline)
{
    Reading = true;
    // Keeps the object alive if Drop resets Connection during the unlocked read.
    const std::shared_ptr<TTcpConnection> connection = Connection;
    Guard.unlock();
    // Rounded up: 0.3 ms left becomes 1 ms, where rounding down would give waits of 0 and a busy
    // loop.
    const auto left = std::max(
        std::chrono::ceil<std::chrono::milliseconds>(Deadline - TClock::now()), std::chrono::milliseconds(1));
    const size_t received = connection->Read(Received, left);
    Guard.lock();
    Reading = false;
    Take(connection, received);
}

void TEmulatorLink::Take(const std::shared_ptr<TTcpConnection>& From, size_t Count)
{
    // A connection dropped meanwhile (and perhaps opened again) is no longer ours to read.
    if (From != Connection)
        return;
    if (Count > 0) {
        Framer->Feed(std::span(Received).first(Count));
        Deliver();
    } else if (!From->IsOpen()) {
        Drop();
    }
}

void TEmulatorLink::Deliver()
{
    std::span<const uint8_t> frame;
    TFrameStatus status;
    while ((status = Framer->Next(frame)) == TFrameStatus::Complete) {
        const auto entry = Pending.find(GetWord(frame, TransactionIDOffset));
        if (entry == Pending.end())
            continue; // an answer to nothing we sent
        TWaiter* waiter = entry->second;
        Pending.erase(entry);
        if (waiter == nullptr) {
            --Abandoned; // its request gave up; the identifier is free again
            continue;
        }
        std::copy(frame.begin(), frame.end(), waiter->Answer.begin());
        PutWord(waiter->Answer, TransactionIDOffset, waiter->OriginalId);
        waiter->AnswerSize = frame.size();
        waiter->Wake.notify_one();
    }
    if (status == TFrameStatus::Broken)
        Drop();
}

bool TEmulatorLink::TakeId(uint16_t& Id)
{
    // NextId wraps from 65535 to 0. The counter is wider than the identifier, since a 16-bit one
    // could never pass UINT16_MAX and end the loop.
    for (size_t tried = 0; tried <= UINT16_MAX; ++tried) {
        Id = NextId++;
        if (!Pending.contains(Id))
            return true;
    }
    return false;
}

void TEmulatorLink::Abandon(uint16_t Id)
{
    // The entry stays, without a waiter. With 256 abandoned and one request still waiting, Pending
    // holds 257 and the connection is kept.
    Pending[Id] = nullptr;
    ++Abandoned;
    // Answers that never come (the emulator answers some requests with nothing) would
    // otherwise hold their identifiers for as long as the connection lives.
    if (Abandoned >= AbandonedLimit && Pending.size() == Abandoned)
        Drop();
}

void TEmulatorLink::WakeReader()
{
    for (const auto& [id, waiter] : Pending)
        if (waiter != nullptr) {
            waiter->Wake.notify_one();
            return;
        }
}

void TEmulatorLink::Drop()
{
    // Closed explicitly, since a thread in ReadOnce may still hold the object after the reset.
    if (Connection)
        Connection->Close();
    Connection.reset();
    for (const auto& [id, waiter] : Pending)
        if (waiter != nullptr) {
            waiter->Failed = true;
            waiter->Wake.notify_one();
        }
    Pending.clear();
    Abandoned = 0;
}
