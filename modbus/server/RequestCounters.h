#pragma once
// What the masters asked of a slave, counted for an observer beside them: requests per
// function code and per master address, exceptions answered per code, faults made. The
// counters live beyond any one server (a slave keeps them over Stop and Run). A request
// costs two relaxed atomic additions: the connection looks its master's counter up once.
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

enum class TModBusFault;

/// The counts at one moment; a code or a master not listed was never counted.
struct TRequestCounts {
    uint64_t Requests = 0;
    std::map<uint8_t, uint64_t> ByFunction;
    std::map<std::string, uint64_t> ByMaster;
    std::map<uint8_t, uint64_t> Exceptions;
    uint64_t NoAnswers = 0;
    uint64_t FaultExceptions = 0;
    uint64_t FaultCloses = 0;
    uint64_t WireFaults = 0; ///< answers sent wrong on the wire, every kind together
};

class TRequestCounters {
public:
    using TMasterCounter = std::shared_ptr<std::atomic<uint64_t>>;

    /// The counter of the master at Address, made on first use; a connection keeps it.
    TMasterCounter MasterCounter(const std::string& Address);

    void CountRequest(uint8_t FunctionCode) { ByFunction[FunctionCode].fetch_add(1, std::memory_order_relaxed); }
    void CountException(uint8_t ExceptionCode) { Exceptions[ExceptionCode].fetch_add(1, std::memory_order_relaxed); }
    void CountFault(TModBusFault Fault);

    TRequestCounts Counts() const;

private:
    std::array<std::atomic<uint64_t>, 256> ByFunction {};
    std::array<std::atomic<uint64_t>, 256> Exceptions {};
    /// By TModBusFault; room for every value it has (checked where it is known).
    std::array<std::atomic<uint64_t>, 16> Faults {};
    mutable std::mutex MastersLock;
    std::map<std::string, TMasterCounter> Masters; ///< guarded by MastersLock
};
