// libFuzzer target for reading text files: whatever the size of the pieces a reader takes,
// it gives the lines of the whole text decoded at once, and every line is well-formed
// UTF-8. The first input byte picks the piece size.
#include "common/files/TextEncoding.h"
#include "common/files/TextLineReader.h"
#include "common/files/TextLines.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    if (Size == 0)
        return 0;
    const size_t piece = Data[0] % 16 + 1;
    const std::string bytes(reinterpret_cast<const char*>(Data + 1), Size - 1);
    TTextLineReader reader(
        [&](char* Out, size_t Count, uint64_t Offset) {
            return bytes.copy(Out, Count, std::min(static_cast<size_t>(Offset), bytes.size()));
        },
        piece);
    const std::vector<std::string> expected = SplitLines(DecodeText(bytes));
    size_t count = 0;
    for (std::string line; reader.Next(line); ++count) {
        if (count >= expected.size() || line != expected[count])
            std::abort();
        TUtf8Check check;
        check.Feed(line);
        if (!check.WellFormed())
            std::abort();
    }
    if (count != expected.size())
        std::abort();
    return 0;
}
