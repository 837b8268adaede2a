#pragma once
// How many connections a server takes at once, and what a new one meets when it holds
// them all. By default the cap follows the process's descriptor limit (raised to its hard
// limit when a server starts), less a reserve for everything else the process opens, and
// a new master closes the connection that has been idle longest: a crowd of idle masters,
// or one that leaks connections, can then never lock a working one out. Refuse keeps the
// old way, for those who emulate a device that turns masters away.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

enum class TWhenFull {
    CloseIdlest, ///< the connection idle longest is closed and the new one served
    Refuse, ///< the new connection is closed at once
};

/// The cap and its rule, as both programs' projects keep them.
struct TConnectionCap {
    /// Connections served at once; 0 follows the descriptor limit (see DescriptorCap).
    size_t MaxConnections = 0;
    TWhenFull WhenFull = TWhenFull::CloseIdlest;

    bool operator==(const TConnectionCap&) const = default;
};

/// Descriptors a server leaves for the rest of the process when its cap follows the limit.
constexpr size_t DescriptorReserve = 256;

/// The cap that follows the descriptor limit: the process's limit of open files less
/// Reserve, at least 1.
size_t DescriptorCap(size_t Reserve = DescriptorReserve);

/// MaxConnections, or the descriptor cap when it is 0.
size_t EffectiveCap(size_t MaxConnections, size_t Reserve = DescriptorReserve);

/// "CloseIdlest" or "Refuse".
std::string WhenFullText(TWhenFull Value);
/// Those two words in any case; none for anything else.
std::optional<TWhenFull> ParseWhenFull(std::string_view Text);
