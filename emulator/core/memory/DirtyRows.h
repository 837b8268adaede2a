#pragma once
// The rows of one table changed since a view last asked: one bit per row, so marking a
// write costs a bit operation and never allocates. A reshape (fill, clear, load, resize)
// drops the marks and says so instead, since the view then reads the whole table.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

class TDirtyRows {
public:
    /// Notes that 1-based Row changed; Row is within the size of the last Reshape.
    void Mark(int64_t Row)
    {
        const auto index = static_cast<size_t>(Row - 1);
        Words[index / 64] |= uint64_t { 1 } << (index % 64);
        Any = true;
    }

    /// The table now has Rows rows; every earlier mark is covered by the reshape.
    void Reshape(size_t Rows)
    {
        Words.assign((Rows + 63) / 64, 0);
        Any = false;
        Reshaped = true;
    }

    /// Appends the marked rows in ascending order to Rows, forgets them and returns whether
    /// the table was reshaped meanwhile.
    bool Take(std::vector<int32_t>& Rows)
    {
        for (size_t w = 0; Any && w < Words.size(); ++w)
            for (uint64_t bits = Words[w]; bits != 0; bits &= bits - 1)
                Rows.push_back(static_cast<int32_t>(w * 64 + static_cast<size_t>(std::countr_zero(bits)) + 1));
        if (Any)
            Words.assign(Words.size(), 0);
        Any = false;
        const bool reshaped = Reshaped;
        Reshaped = false;
        return reshaped;
    }

private:
    std::vector<uint64_t> Words;
    bool Any = false;
    bool Reshaped = false;
};
