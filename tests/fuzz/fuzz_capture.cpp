// libFuzzer target for the capture reader and what learns from it. The input is read twice:
// whole, as a capture file libpcap opens; and as packets of one link type (the first byte
// picks it), each behind a two-byte length, decoded and followed on every port.
#include "emulator/learn/CaptureReader.h"
#include "emulator/learn/DeviceLearner.h"
#include "emulator/learn/ModbusConversations.h"

#include <cstdlib>
#include <pcap/pcap.h>

namespace {

constexpr int LinkTypes[] = { DLT_EN10MB, DLT_LINUX_SLL, 276, DLT_NULL, DLT_LOOP, DLT_RAW, 228, 229 };

void Learn(const std::function<void(TModbusConversations&)>& Feed)
{
    TDeviceLearner learner(true);
    TModbusConversations conversations(std::nullopt, [&](const TModbusExchange& Exchange) {
        // Every exchange is a request and an answer that each start with a function code.
        if (Exchange.Request.empty() || Exchange.Answer.empty())
            std::abort();
        learner.Add(Exchange);
    });
    Feed(conversations);
    conversations.Finish();
    for (const auto& [unit, learnt] : learner.Units())
        for (const TLearntTable& table : learnt.Tables)
            if (table.Size > 65536 || (table.Size > 0 && table.Points.size() != 65536))
                std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    Learn([&](TModbusConversations& Conversations) {
        try {
            TCaptureReader reader(Data, Size);
            reader.ReadAll([&](const TCapturedSegment& Segment) { Conversations.Add(Segment); });
        } catch (const ECaptureError&) {
        }
    });
    if (Size < 1)
        return 0;
    const int linkType = LinkTypes[Data[0] % std::size(LinkTypes)];
    Learn([&](TModbusConversations& Conversations) {
        size_t offset = 1;
        int64_t time = 0;
        while (offset + 2 <= Size) {
            const size_t length = std::min<size_t>(size_t(Data[offset]) << 8 | Data[offset + 1], Size - offset - 2);
            offset += 2;
            TCapturedSegment segment;
            bool damaged = false;
            if (DecodeTcpPacket(linkType, Data + offset, length, segment, damaged)) {
                if (segment.Payload < Data + offset || segment.Payload + segment.Length > Data + offset + length)
                    std::abort();
                segment.TimeUs = time += 1000;
                Conversations.Add(segment);
            }
            offset += length;
        }
    });
    return 0;
}
