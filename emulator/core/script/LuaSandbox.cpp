#include "emulator/core/script/LuaSandbox.h"
#include "emulator/core/script/LuaPatterns.h"

#include <cstdlib>
#include <lua.hpp>
#include <new>
#include <stdexcept>

// Everything below that calls the Lua API runs inside a protected call and holds no
// C++ object with a destructor: Lua errors unwind with longjmp.
namespace {

// Lua table slot size: no table holding more slots fits the memory limit.
constexpr size_t SlotSize = 16;

// load(chunk [, chunkname [, mode [, env]]]) with the mode forced to text. Without an
// env the chunk sees the script's globals, as the library's load does.
int TextOnlyLoad(lua_State* L)
{
    const int given = lua_gettop(L);
    lua_settop(L, 4);
    lua_pushliteral(L, "t");
    lua_replace(L, 3);
    if (given < 4)
        lua_settop(L, 3);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

// Calls the library function in upvalue 1 with this call's arguments.
int CallOriginal(lua_State* L)
{
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

// Finalizers run with the hooks off, so a looping __gc could never be stopped.
int SetMetatableWithoutGc(lua_State* L)
{
    if (lua_type(L, 2) == LUA_TTABLE) {
        lua_pushliteral(L, "__gc");
        if (lua_rawget(L, 2) != LUA_TNIL)
            return luaL_error(L, "__gc metamethods are not available to scripts");
        lua_pop(L, 1);
    }
    return CallOriginal(L);
}

// string.rep of empty pieces would loop its count through without using any memory.
int BoundedRep(lua_State* L)
{
    size_t length = 0;
    size_t separatorLength = 0;
    luaL_checklstring(L, 1, &length);
    luaL_checkinteger(L, 2);
    luaL_optlstring(L, 3, "", &separatorLength);
    if (length + separatorLength == 0) {
        lua_pushliteral(L, "");
        return 1;
    }
    return CallOriginal(L);
}

// table.move over empty slots would run a huge range without using any memory.
int BoundedMove(lua_State* L)
{
    const lua_Integer first = luaL_checkinteger(L, 2);
    const lua_Integer last = luaL_checkinteger(L, 3);
    const auto maxSlots = static_cast<lua_Unsigned>(lua_tointeger(L, lua_upvalueindex(2)));
    if (last >= first && static_cast<lua_Unsigned>(last) - static_cast<lua_Unsigned>(first) >= maxSlots)
        return luaL_argerror(L, 3, "too many elements to move");
    return CallOriginal(L);
}

// Replaces Table.Name (Table at the top of the stack) by Wrapper around the original.
void Wrap(lua_State* L, const char* Name, lua_CFunction Wrapper)
{
    lua_getfield(L, -1, Name);
    lua_pushcclosure(L, Wrapper, 1);
    lua_setfield(L, -2, Name);
}

int OpenSafeLibrary(lua_State* L)
{
    const auto maxSlots = static_cast<lua_Integer>(lua_tointeger(L, 1));
    static const luaL_Reg libraries[] = {
        { LUA_GNAME, luaopen_base },
        { LUA_COLIBNAME, luaopen_coroutine },
        { LUA_TABLIBNAME, luaopen_table },
        { LUA_STRLIBNAME, luaopen_string },
        { LUA_MATHLIBNAME, luaopen_math },
        { LUA_UTF8LIBNAME, luaopen_utf8 },
    };
    for (const luaL_Reg& library : libraries) {
        luaL_requiref(L, library.name, library.func, 1);
        lua_pop(L, 1);
    }

    lua_pushglobaltable(L);
    for (const char* name : { "dofile", "loadfile" }) {
        lua_pushnil(L);
        lua_setfield(L, -2, name);
    }
    Wrap(L, "load", TextOnlyLoad);
    Wrap(L, "setmetatable", SetMetatableWithoutGc);

    // The os library only lends its clock and calendar functions; the full table is
    // never registered anywhere a script could find it.
    lua_pushcfunction(L, luaopen_os);
    lua_call(L, 0, 1);
    lua_createtable(L, 0, 3);
    for (const char* name : { "clock", "date", "time" }) {
        lua_getfield(L, -2, name);
        lua_setfield(L, -2, name);
    }
    lua_setfield(L, -3, LUA_OSLIBNAME);
    lua_pop(L, 1);

    lua_getfield(L, -1, LUA_STRLIBNAME);
    lua_pushnil(L);
    lua_setfield(L, -2, "dump");
    Wrap(L, "rep", BoundedRep);
    InstallBudgetedPatterns(L);
    lua_pop(L, 1);

    lua_getfield(L, -1, LUA_TABLIBNAME);
    lua_getfield(L, -1, "move");
    lua_pushinteger(L, maxSlots);
    lua_pushcclosure(L, BoundedMove, 2);
    lua_setfield(L, -2, "move");
    return 0;
}

} // namespace

void* TLuaSandbox::Allocate(void* Ud, void* Block, size_t OldSize, size_t NewSize)
{
    auto& allocator = *static_cast<TAllocator*>(Ud);
    // Without a block, OldSize names the kind of object, not a size.
    const size_t oldSize = Block ? OldSize : 0;
    if (NewSize == 0) {
        std::free(Block);
        allocator.Used -= oldSize;
        return nullptr;
    }
    if (NewSize > oldSize && NewSize - oldSize > allocator.Limit - allocator.Used)
        return nullptr;
    void* block = std::realloc(Block, NewSize);
    if (!block)
        // Lua counts on shrinking never failing; the old block is still good.
        return NewSize <= oldSize ? Block : nullptr;
    allocator.Used = allocator.Used - oldSize + NewSize;
    return block;
}

TLuaSandbox::TLuaSandbox(size_t MemoryLimit)
{
    Allocator.Limit = MemoryLimit;
    L = lua_newstate(Allocate, &Allocator);
    if (!L)
        throw std::bad_alloc();
    lua_pushcfunction(L, OpenSafeLibrary);
    lua_pushinteger(L, static_cast<lua_Integer>(MemoryLimit / SlotSize));
    if (lua_pcall(L, 1, 0, 0) != LUA_OK) {
        lua_close(L);
        throw std::bad_alloc();
    }
}

TLuaSandbox::~TLuaSandbox()
{
    lua_close(L);
}

int TLuaSandbox::Load(std::string_view Text)
{
    return luaL_loadbufferx(L, Text.data(), Text.size(), ChunkSource, "t");
}
