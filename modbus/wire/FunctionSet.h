#pragma once
// The function codes a server answers. A code outside the set is answered with exception 1,
// as a device that does not know it would, so a master's fall-back can be tested.
#include <bitset>
#include <cstdint>

class TFunctionSet {
public:
    /// 1 to 6, 15 and 16: what a project answers unless it names a set of its own.
    static TFunctionSet Classic();
    /// Every code the server can answer.
    static TFunctionSet Every();

    /// Whether Code is answered; 0 and codes from 128 on never are.
    bool Has(uint8_t Code) const { return Code < Codes.size() && Codes.test(Code); }
    /// Adds Code, 1 to 127.
    void Add(uint8_t Code) { Codes.set(Code); }

    bool operator==(const TFunctionSet&) const = default;

private:
    std::bitset<128> Codes;
};
