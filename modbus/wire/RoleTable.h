#pragma once
// What each role of a secured connection may do: the function codes and the addresses
// (from 0, as on the wire) its masters may use. A role's certificate names it; a request
// outside every rule of its role, or of a role the table does not hold, is refused.
//
// A role's rules are written "1-4@0-999;5,6,15,16@100-199": rules apart by ";", each the
// function codes it allows, then after "@" the addresses it allows them on (none: every
// address). A request is allowed when one rule holds its function and all it addresses.
// Functions without addresses (7, 8, 17, 43 ...) need only their code in a rule.
#include <bitset>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// One rule of a role: functions and, unless empty, the address ranges they may reach.
struct TRoleRule {
    std::bitset<256> Functions;
    std::vector<std::pair<uint16_t, uint16_t>> Ranges; ///< first and last address; empty: all
    bool operator==(const TRoleRule&) const = default;
};

/// Parses a role's rules; throws EConvertError naming what cannot be read.
std::vector<TRoleRule> ParseRoleRules(std::string_view Text);

class TRoleTable {
public:
    /// Adds the role of a "NAME=RULES" line, replacing one of that name; throws EConvertError.
    void Add(std::string_view Line);
    /// Whether Role may send Frame (a complete MBAP frame); an unknown role may send nothing
    /// but what asks for nothing (code 0, a frame with the exception bit).
    bool Allows(const std::string& Role, std::span<const uint8_t> Frame) const;
    bool Empty() const { return Roles.empty(); }

private:
    std::vector<std::pair<std::string, std::vector<TRoleRule>>> Roles;
};

/// A table of "NAME=RULES" lines; throws EConvertError for the first that cannot be read.
TRoleTable ParseRoleTable(const std::vector<std::string>& Lines);
