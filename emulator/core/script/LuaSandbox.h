#pragma once
// A Lua state for user scripts. A project may come from anyone, so its script gets only
// the parts of the standard library that cannot reach the machine: base (without
// dofile and loadfile, load for text only), string (without dump), table, math, utf8,
// coroutine and an os table holding only time, clock and date. No io, no debug, no
// require or native modules, no binary chunks.
//
// The state allocates through a counting allocator with a ceiling, so a runaway script
// gets "not enough memory" and its run ends instead of the emulator. A few library
// functions whose running time is not bounded by that ceiling are narrowed, because a
// script is stopped only from its own instructions and C code runs none: string.rep of
// empty pieces, table.move over more slots than the memory could hold, finalizers (__gc),
// which Lua runs with the hooks switched off, and pattern matching, which gets a work
// budget (LuaPatterns.h).
#include <cstddef>
#include <string_view>

struct lua_State;

class TLuaSandbox {
public:
    static constexpr size_t DefaultMemoryLimit = size_t { 64 } << 20; ///< bytes a script may hold
    static constexpr const char* ChunkSource = "=script"; ///< the script's source as Lua's debug information names it
    static constexpr const char* ChunkName = ChunkSource + 1; ///< how error messages name the script's text

    /// A fresh state with the safe library; throws std::bad_alloc when it cannot be made.
    explicit TLuaSandbox(size_t MemoryLimit = DefaultMemoryLimit);
    ~TLuaSandbox();
    TLuaSandbox(const TLuaSandbox&) = delete;
    TLuaSandbox& operator=(const TLuaSandbox&) = delete;

    /// The state; valid for the sandbox's lifetime.
    lua_State* State() const { return L; }

    /// Compiles Text as a text chunk (binary chunks are refused). Pushes the compiled
    /// function, or the error message, and returns the Lua status (LUA_OK on success).
    int Load(std::string_view Text);

private:
    struct TAllocator {
        size_t Used = 0;
        size_t Limit = 0;
    };
    static void* Allocate(void* Ud, void* Block, size_t OldSize, size_t NewSize);

    TAllocator Allocator;
    lua_State* L = nullptr;
};
