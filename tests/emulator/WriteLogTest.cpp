/*
 * Checks the log of writes that a reader follows by sequence number. Add numbers the writes from
 * 1, and After answers those with a higher number than the one given, oldest first, waiting up to
 * its timeout while there are none. The last test uses a second thread to end such a wait, once by
 * a write and once by the cancel flag.
 */
#include "emulator/core/WriteLog.h"

#include <gtest/gtest.h>

#include <array>
#include <thread>

using namespace std::chrono_literals;

namespace {

const std::atomic<bool> NotCancelled { false };

void AddWrite(TWriteLog& Log, uint16_t Value)
{
    const std::array<uint16_t, 1> values { Value };
    Log.Add("127.0.0.1", 6, TMemoryTable::HoldingRegisters, 0, values);
}

TEST(WriteLogTest, AnswersTheWritesAfterASeqInOrderUpToMax)
{
    TWriteLog log;
    for (uint16_t value = 1; value <= 5; ++value)
        AddWrite(log, value);
    const auto writes = log.After(2, 2, 0ms, NotCancelled);
    ASSERT_EQ(writes.size(), 2U);
    EXPECT_EQ(writes[0].Seq, 3U);
    EXPECT_EQ(writes[0].Values, std::vector<uint16_t> { 3 });
    EXPECT_EQ(writes[1].Seq, 4U);
    EXPECT_TRUE(log.After(5, 10, 0ms, NotCancelled).empty());
    EXPECT_EQ(log.LastSeq(), 5U);
}

TEST(WriteLogTest, KeepsTheLatestWritesOnly)
{
    TWriteLog log;
    for (size_t i = 0; i < TWriteLog::Capacity + 3; ++i)
        AddWrite(log, static_cast<uint16_t>(i));
    // Writes 1 to 3 were pushed out and numbers are not reused, so a reader starting from 0 finds
    // 4 first.
    const auto writes = log.After(0, 1, 0ms, NotCancelled);
    ASSERT_EQ(writes.size(), 1U);
    EXPECT_EQ(writes[0].Seq, 4U) << "the three oldest are gone";
    EXPECT_EQ(log.After(TWriteLog::Capacity, 10, 0ms, NotCancelled).size(), 3U);
}

TEST(WriteLogTest, AWaitEndsWithTheWriteOrWithCancel)
{
    TWriteLog log;
    std::thread writer([&] {
        std::this_thread::sleep_for(50ms);
        AddWrite(log, 9);
    });
    const auto start = std::chrono::steady_clock::now();
    // The wait may last 10 s, so returning within 5 s shows that the write ended it, not the
    // timeout.
    const auto writes = log.After(0, 10, 10s, NotCancelled);
    writer.join();
    ASSERT_EQ(writes.size(), 1U);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);

    std::atomic<bool> cancel { false };
    std::thread closer([&] {
        std::this_thread::sleep_for(50ms);
        // The flag must be set before the wake-up; a waiter woken earlier could find it still
        // false and go on waiting.
        cancel = true;
        log.WakeWaiters();
    });
    const auto cancelled = std::chrono::steady_clock::now();
    // The only write has number 1, so nothing newer can end this wait.
    EXPECT_TRUE(log.After(1, 10, 10s, cancel).empty());
    closer.join();
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled, 5s);
}
}
