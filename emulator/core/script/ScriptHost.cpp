#include "emulator/core/script/ScriptHost.h"

#include "common/base/Conversions.h"
#include "common/base/Errors.h"
#include "common/base/Translation.h"
#include "common/runtime/EventLog.h"
#include "common/runtime/MainThread.h"
#include "emulator/core/memory/InputTables.h"
#include "emulator/core/memory/SlaveMemory.h"
#include "emulator/core/script/LuaSandbox.h"
#include "emulator/core/script/ScriptValues.h"
#include "emulator/core/script/ScriptWideValues.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <chrono>
#include <cstring>
#include <lua.hpp>
#include <new>
#include <thread>

namespace {

enum THostId {
    GetBitValueId,
    SetBitValueId,
    GetRegisterValueId,
    SetRegisterValueId,
    GetRegisterDValueId,
    SetRegisterDValueId,
    GetRegisterFValueId,
    SetRegisterFValueId,
    GetRegisterInt32ValueId,
    SetRegisterInt32ValueId,
    GetRegisterInt64ValueId,
    SetRegisterInt64ValueId,
    GetRegisterUInt64ValueId,
    SetRegisterUInt64ValueId,
    GetRegisterDoubleValueId,
    SetRegisterDoubleValueId,
    GetRegisterTextId,
    SetRegisterTextId,
    GetInputRegisterValueId,
    SetInputRegisterValueId,
    GetInputBitValueId,
    SetInputBitValueId,
    LogId,
    ScriptSpeedId,
    TerminatedId,
    EZeroDivideId,
};

struct THostIdentifier {
    const char* Name;
    THostId Id;
};

constexpr THostIdentifier HostIdentifiers[] = {
    { "GetBitValue", GetBitValueId },
    { "SetBitValue", SetBitValueId },
    { "GetRegisterValue", GetRegisterValueId },
    { "SetRegisterValue", SetRegisterValueId },
    { "GetRegisterDValue", GetRegisterDValueId },
    { "SetRegisterDValue", SetRegisterDValueId },
    { "GetRegisterFValue", GetRegisterFValueId },
    { "SetRegisterFValue", SetRegisterFValueId },
    { "GetRegisterInt32Value", GetRegisterInt32ValueId },
    { "SetRegisterInt32Value", SetRegisterInt32ValueId },
    { "GetRegisterInt64Value", GetRegisterInt64ValueId },
    { "SetRegisterInt64Value", SetRegisterInt64ValueId },
    { "GetRegisterUInt64Value", GetRegisterUInt64ValueId },
    { "SetRegisterUInt64Value", SetRegisterUInt64ValueId },
    { "GetRegisterDoubleValue", GetRegisterDoubleValueId },
    { "SetRegisterDoubleValue", SetRegisterDoubleValueId },
    { "GetRegisterText", GetRegisterTextId },
    { "SetRegisterText", SetRegisterTextId },
    { "GetInputRegisterValue", GetInputRegisterValueId },
    { "SetInputRegisterValue", SetInputRegisterValueId },
    { "GetInputBitValue", GetInputBitValueId },
    { "SetInputBitValue", SetInputBitValueId },
    { "Log", LogId },
    { "ScriptSpeed", ScriptSpeedId },
    { "Terminated", TerminatedId },
    { "EZeroDivide", EZeroDivideId },
};

const THostIdentifier* FindIdentifier(std::string_view Name)
{
    for (const THostIdentifier& identifier : HostIdentifiers)
        if (SameText(Name, identifier.Name))
            return &identifier;
    return nullptr;
}

// What the script sees when the host unwinds it; the run's outcome says why.
char UnwindMarker;

// Offset of the start of line Line (counted from 1), with line breaks counted as Lua's
// lexer counts them: "\n", "\r", "\r\n" and "\n\r" are one break each.
int32_t LineStart(std::string_view Text, int32_t Line)
{
    if (Line < 1)
        return -1;
    size_t pos = 0;
    for (int32_t line = 1; line < Line && pos < Text.size();) {
        const char c = Text[pos++];
        if (c != '\n' && c != '\r')
            continue;
        if (pos < Text.size() && (Text[pos] == '\n' || Text[pos] == '\r') && Text[pos] != c)
            ++pos;
        ++line;
    }
    return static_cast<int32_t>(pos);
}

// The line of a compile error: Lua writes "script:<line>: <message>".
int32_t CompileErrorLine(std::string_view Message)
{
    const std::string_view prefix = TLuaSandbox::ChunkName;
    if (Message.size() <= prefix.size() || Message.substr(0, prefix.size()) != prefix || Message[prefix.size()] != ':')
        return 0;
    const char* end = Message.data() + Message.size();
    int32_t line = 0;
    const auto [next, error] = std::from_chars(Message.data() + prefix.size() + 1, end, line);
    return error == std::errc() && next != end && *next == ':' ? line : 0;
}

TScriptOutcome ErrorOutcome(TScriptError Code, std::string_view Message, int32_t Line, std::string_view Text)
{
    TScriptOutcome outcome;
    outcome.Code = Code;
    // One line of log or status text: every line break becomes one space.
    for (size_t i = 0; i < Message.size(); ++i) {
        const char c = Message[i];
        if (c == '\r' && i + 1 < Message.size() && Message[i + 1] == '\n')
            continue;
        outcome.Message += c == '\r' || c == '\n' ? ' ' : c;
    }
    outcome.Position = LineStart(Text, Line);
    return outcome;
}

// The string at the top of the stack (the message handler made errors strings); valid
// while it stays there.
std::string_view TopMessage(lua_State* L)
{
    size_t length = 0;
    const char* text = lua_type(L, -1) == LUA_TSTRING ? lua_tolstring(L, -1, &length) : "";
    return std::string_view(text, length);
}

std::string OutOfMemoryMessage()
{
    return Format(
        Tr("The script needs more than %d MiB of memory"), static_cast<int>(TLuaSandbox::DefaultMemoryLimit >> 20));
}

// Lua names the token it stopped at, "... near 'x'": its last appearance on the error's
// line, which starts at LineStart, is where the parser stood. LineStart when it names none
// (the end of the text) or the token is not on that line.
int32_t TokenPosition(std::string_view Text, int32_t LineStart, std::string_view Message)
{
    constexpr std::string_view near = " near '";
    const size_t at = Message.rfind(near);
    if (LineStart < 0 || at == std::string_view::npos || Message.back() != '\'')
        return LineStart;
    const std::string_view token = Message.substr(at + near.size(), Message.size() - at - near.size() - 1);
    const std::string_view rest = Text.substr(static_cast<size_t>(LineStart));
    const std::string_view line = rest.substr(0, rest.find_first_of("\r\n"));
    const size_t column = token.empty() ? std::string_view::npos : line.rfind(token);
    return column == std::string_view::npos ? LineStart : LineStart + static_cast<int32_t>(column);
}

// The outcome of a failed Load, its message at the top of the stack.
TScriptOutcome CompileOutcome(lua_State* L, int Status, std::string_view Text)
{
    if (Status == LUA_ERRMEM)
        return ErrorOutcome(TScriptError::OutOfMemory, OutOfMemoryMessage(), 0, Text);
    const std::string_view message = TopMessage(L);
    TScriptOutcome outcome = ErrorOutcome(TScriptError::Compile, message, CompileErrorLine(message), Text);
    outcome.Position = TokenPosition(Text, outcome.Position, outcome.Message);
    return outcome;
}

} // namespace

// The C functions Lua calls. They run between Lua frames, so they keep no C++ object
// with a destructor: their C++ work happens in the host's noexcept members, which
// return before any Lua error is raised here.
struct TLuaGlue {
    static TScriptHost* HostOf(lua_State* L) { return *static_cast<TScriptHost**>(lua_getextraspace(L)); }

    // Raises the unwinding error. This coroutine then raises again at each instruction,
    // so that a pcall or xpcall of the script cannot keep it alive.
    static int Unwind(lua_State* L)
    {
        lua_sethook(L, Hook, LUA_MASKLINE | LUA_MASKCOUNT, 1);
        lua_pushlightuserdata(L, &UnwindMarker);
        return lua_error(L);
    }

    // Every statement: the pause, unless the run is to end.
    static void Hook(lua_State* L, lua_Debug*)
    {
        TScriptHost* host = HostOf(L);
        if (host->Unwinding() || host->OnStatement())
            Unwind(L);
    }

    // A host function; upvalues: its id and its name as the script wrote it.
    static int CallHost(lua_State* L)
    {
        const auto id = static_cast<int>(lua_tointeger(L, lua_upvalueindex(1)));
        const int results = HostOf(L)->CallIdentifier(L, id, lua_tostring(L, lua_upvalueindex(2)));
        return results < 0 ? Unwind(L) : results;
    }

    // __index of the globals: a name the globals lack may be a host identifier.
    // Upvalues: the host functions made so far, by spelling; the EZeroDivide class.
    static int GlobalIndex(lua_State* L)
    {
        if (lua_type(L, 2) != LUA_TSTRING)
            return 0;
        lua_pushvalue(L, 2);
        if (lua_rawget(L, lua_upvalueindex(1)) != LUA_TNIL)
            return 1;
        const THostIdentifier* identifier = FindIdentifier(lua_tostring(L, 2));
        if (!identifier)
            return 0;
        switch (identifier->Id) {
        case TerminatedId: {
            const int terminated = HostOf(L)->ReadTerminated();
            if (terminated < 0)
                return Unwind(L);
            lua_pushboolean(L, terminated);
            return 1;
        }
        case ScriptSpeedId:
            lua_pushinteger(L, HostOf(L)->Speed);
            return 1;
        case EZeroDivideId:
            lua_pushvalue(L, lua_upvalueindex(2));
            return 1;
        default:
            // One function per spelling, kept, so that a failure names the identifier as
            // the script wrote it.
            lua_pushinteger(L, identifier->Id);
            lua_pushvalue(L, 2);
            lua_pushcclosure(L, CallHost, 2);
            lua_pushvalue(L, 2);
            lua_pushvalue(L, -2);
            lua_rawset(L, lua_upvalueindex(1));
            return 1;
        }
    }

    // __newindex of the globals: ScriptSpeed takes the value; the script's own globals
    // are stored as usual.
    static int GlobalNewIndex(lua_State* L)
    {
        if (lua_type(L, 2) == LUA_TSTRING) {
            if (const THostIdentifier* identifier = FindIdentifier(lua_tostring(L, 2)))
                return HostOf(L)->AssignIdentifier(L, identifier->Id, lua_tostring(L, 2)) < 0 ? Unwind(L) : 0;
        }
        lua_rawset(L, 1);
        return 0;
    }

    // EZeroDivide.Create(text): an error object carrying text as its message.
    // Upvalue: the error objects' metatable.
    static int CreateError(lua_State* L)
    {
        luaL_tolstring(L, 1, nullptr);
        lua_createtable(L, 0, 1);
        lua_insert(L, -2);
        lua_setfield(L, -2, "Message");
        lua_pushvalue(L, lua_upvalueindex(1));
        lua_setmetatable(L, -2);
        return 1;
    }

    static int ErrorMessage(lua_State* L)
    {
        lua_getfield(L, 1, "Message");
        luaL_tolstring(L, -1, nullptr);
        return 1;
    }

    // The class's members are found in any letter case, like the host identifiers.
    static int ClassIndex(lua_State* L)
    {
        if (lua_type(L, 2) != LUA_TSTRING || !SameText(lua_tostring(L, 2), "Create"))
            return 0;
        lua_getfield(L, 1, "Create");
        return 1;
    }

    static void PushErrorClass(lua_State* L)
    {
        lua_createtable(L, 0, 1);
        lua_createtable(L, 0, 2);
        lua_pushliteral(L, "EZeroDivide");
        lua_setfield(L, -2, "__name");
        lua_pushcfunction(L, ErrorMessage);
        lua_setfield(L, -2, "__tostring");
        lua_pushcclosure(L, CreateError, 1);
        lua_setfield(L, -2, "Create");
        lua_createtable(L, 0, 1);
        lua_pushcfunction(L, ClassIndex);
        lua_setfield(L, -2, "__index");
        lua_setmetatable(L, -2);
    }

    static void InstallIdentifiers(lua_State* L)
    {
        lua_pushglobaltable(L);
        lua_createtable(L, 0, 3);
        lua_newtable(L);
        PushErrorClass(L);
        lua_pushcclosure(L, GlobalIndex, 2);
        lua_setfield(L, -2, "__index");
        lua_pushcfunction(L, GlobalNewIndex);
        lua_setfield(L, -2, "__newindex");
        // A script cannot take the host identifiers away by replacing the metatable.
        lua_pushboolean(L, 0);
        lua_setfield(L, -2, "__metatable");
        lua_setmetatable(L, -2);
        lua_pop(L, 1);
    }

    // Pushes the global function main, preferring that exact spelling.
    static bool PushMain(lua_State* L)
    {
        lua_pushglobaltable(L);
        const int globals = lua_gettop(L);
        lua_pushliteral(L, "main");
        if (lua_rawget(L, globals) == LUA_TFUNCTION)
            return true;
        lua_pop(L, 1);
        lua_pushnil(L);
        while (lua_next(L, globals)) {
            if (lua_type(L, -1) == LUA_TFUNCTION && lua_type(L, -2) == LUA_TSTRING
                && SameText(lua_tostring(L, -2), "main")) {
                lua_remove(L, -2);
                return true;
            }
            lua_pop(L, 1);
        }
        return false;
    }

    // The run, inside one protected call: the top level of the chunk (argument 1), then
    // main; returns main's result as status-line text.
    static int RunUnit(lua_State* L)
    {
        InstallIdentifiers(L);
        lua_sethook(L, Hook, LUA_MASKLINE, 0);
        lua_pushvalue(L, 1);
        lua_call(L, 0, 0);
        if (!PushMain(L)) {
            HostOf(L)->MainMissing = true;
            lua_pushstring(L, Tr("Function main not found"));
            return lua_error(L);
        }
        lua_call(L, 0, 1);
        PushScriptResultText(L, -1);
        return 1;
    }

    // Notes the script line the error came from and makes the error a string.
    static int MessageHandler(lua_State* L)
    {
        HostOf(L)->ErrorLine = ScriptLine(L);
        switch (lua_type(L, 1)) {
        case LUA_TSTRING:
        case LUA_TLIGHTUSERDATA:
            return 1;
        case LUA_TNUMBER:
            lua_tostring(L, 1);
            return 1;
        default:
            if (luaL_callmeta(L, 1, "__tostring") && lua_type(L, -1) == LUA_TSTRING)
                return 1;
            lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
            return 1;
        }
    }

    // The innermost line of the script's own text on the stack; 0 when there is none.
    static int32_t ScriptLine(lua_State* L)
    {
        lua_Debug frame;
        for (int level = 1; lua_getstack(L, level, &frame); ++level) {
            lua_getinfo(L, "Sl", &frame);
            if (frame.currentline > 0 && std::strcmp(frame.source, TLuaSandbox::ChunkSource) == 0)
                return frame.currentline;
        }
        return 0;
    }
};

std::string ScriptErrorText(const TScriptOutcome& Outcome)
{
    return std::to_string(static_cast<int32_t>(Outcome.Code)) + ": " + Outcome.Message;
}

bool MoreThanOneLine(std::string_view Text)
{
    const size_t lineEnd = Text.find_first_of("\r\n");
    if (lineEnd == std::string_view::npos)
        return false;
    size_t next = lineEnd + 1;
    if (Text[lineEnd] == '\r' && next < Text.size() && Text[next] == '\n')
        ++next;
    return next < Text.size();
}

TScriptHost::TScriptHost(
    const TSlaveTables& Tables, TEventLog& EventLog, TMainThread& MainThread, std::function<bool()> Running)
    : Tables(Tables)
    , Memory(Tables.Outputs)
    , EventLog(EventLog)
    , MainThread(MainThread)
    , Running(std::move(Running))
    , OwnerLock(MainThread)
{
}

TScriptHost::~TScriptHost()
{
    RequestAbort(N_("The program is closing: the script was ended"), std::chrono::milliseconds::zero());
    // Lets go of a Log waiting for the main thread, and keeps the run's end from reaching
    // a host that is gone.
    OwnerLock.Close();
    if (Thread.joinable())
        Thread.join();
}

void TScriptHost::RunScript(const std::string& Text)
{
    if (!MoreThanOneLine(Text))
        return;
    if (Active) {
        // Stop and Run again while the script ignores Terminated; it keeps its pace.
        EventLog.Log(ScriptErrorText(ErrorOutcome(TScriptError::Busy, Tr("Script is already running"), 0, Text)));
        return;
    }
    Speed = 1;
    Start(Text, [this](const TScriptOutcome& outcome) {
        if (outcome.Code != TScriptError::None)
            EventLog.Log(ScriptErrorText(outcome));
    });
}

void TScriptHost::StartTestRun(const std::string& Text, TOnFinished OnFinished)
{
    if (Active) {
        OwnerLock.Queue([OnFinished = std::move(OnFinished),
                            outcome = ErrorOutcome(TScriptError::Busy, Tr("Script is already running"), 0, Text)] {
            OnFinished(outcome);
        });
        return;
    }
    Start(Text, std::move(OnFinished));
}

TScriptOutcome TScriptHost::CompileScript(const std::string& Text) const
{
    TLuaSandbox sandbox;
    const int status = sandbox.Load(Text);
    return status == LUA_OK ? TScriptOutcome {} : CompileOutcome(sandbox.State(), status, Text);
}

void TScriptHost::AbortRun()
{
    RequestAbort(N_("The program is closing: the script was ended"), AbortGrace);
}

void TScriptHost::EndRun()
{
    RequestAbort(N_("The script was ended"), std::chrono::milliseconds::zero());
}

void TScriptHost::RequestAbort(const char* Message, std::chrono::milliseconds Grace)
{
    std::lock_guard lock(PauseMutex);
    AbortMessage = Message;
    AbortDeadline = (std::chrono::steady_clock::now() + Grace).time_since_epoch().count();
    AbortRequested = true;
    PauseWake.notify_all();
}

bool TScriptHost::WaitForRun(std::chrono::milliseconds Limit)
{
    constexpr std::chrono::milliseconds slice { 5 };
    const auto deadline = std::chrono::steady_clock::now() + Limit;
    while (Active) {
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left <= std::chrono::milliseconds::zero())
            break;
        MainThread.WaitAndProcess(std::min(left, slice));
    }
    return !Active;
}

void TScriptHost::Start(const std::string& Text, TOnFinished Report)
{
    // The previous run has reported its end, so its thread has nothing left to do.
    if (Thread.joinable())
        Thread.join();
    AbortRequested = false;
    Active = true;
    try {
        Thread = std::thread([this, Text, Report = std::move(Report)] {
            OwnerLock.Queue([this, outcome = RunOnThisThread(Text), Report] {
                Active = false;
                Report(outcome);
            });
        });
    } catch (...) {
        Active = false;
        throw;
    }
}

// The top of the script thread: whatever ends the run becomes its outcome.
TScriptOutcome TScriptHost::RunOnThisThread(const std::string& Text) noexcept
{
    try {
        return Execute(Text);
    } catch (const std::bad_alloc&) {
        return ErrorOutcome(TScriptError::OutOfMemory, OutOfMemoryMessage(), 0, Text);
    } catch (const std::exception& e) {
        return ErrorOutcome(TScriptError::Runtime, e.what(), 0, Text);
    } catch (...) {
        return ErrorOutcome(TScriptError::Runtime, "?", 0, Text);
    }
}

TScriptOutcome TScriptHost::Execute(const std::string& Text)
{
    TLuaSandbox sandbox;
    lua_State* L = sandbox.State();
    *static_cast<TScriptHost**>(lua_getextraspace(L)) = this;
    Failure = nullptr;
    MainMissing = false;
    ErrorLine = 0;

    lua_pushcfunction(L, TLuaGlue::MessageHandler);
    lua_pushcfunction(L, TLuaGlue::RunUnit);
    const int loaded = sandbox.Load(Text);
    if (loaded != LUA_OK)
        return CompileOutcome(L, loaded, Text);
    const int status = lua_pcall(L, 1, 1, 1);
    if (Failure)
        std::rethrow_exception(Failure);
    if (AbortRequested && status != LUA_OK)
        return ErrorOutcome(TScriptError::Aborted, Tr(AbortMessage), ErrorLine, Text);
    switch (status) {
    case LUA_OK: {
        TScriptOutcome outcome;
        outcome.ResultText = TopMessage(L);
        return outcome;
    }
    case LUA_ERRMEM:
        return ErrorOutcome(TScriptError::OutOfMemory, OutOfMemoryMessage(), ErrorLine, Text);
    default:
        return ErrorOutcome(MainMissing ? TScriptError::NoMain : TScriptError::Runtime, TopMessage(L), ErrorLine, Text);
    }
}

bool TScriptHost::Unwinding() const
{
    return Failure || (AbortRequested && std::chrono::steady_clock::now().time_since_epoch().count() >= AbortDeadline);
}

// The one place where C++ failures of the host meet the script: a value that does not
// convert (EConvertError) is logged and the script goes on, the call yielding nothing;
// any other failure ends the run, and -1 asks to unwind.
template <class TWork> int TScriptHost::Guard(const char* Written, TWork&& Work) noexcept
{
    try {
        try {
            return Work();
        } catch (const EConvertError&) {
            if (!Written)
                throw;
            LogOnMainThread(Format(Tr("Error in script for function: %s"), Written));
            return 0;
        }
    } catch (...) {
        Failure = std::current_exception();
        return -1;
    }
}

void TScriptHost::LogOnMainThread(std::string Line)
{
    // Dropped when the host is going: nobody would see it.
    OwnerLock.Synchronize([this, line = std::move(Line)] { EventLog.Log(line); });
}

int TScriptHost::CallIdentifier(lua_State* L, int Id, const char* Written) noexcept
{
    return Guard(Written, [&]() -> int {
        switch (Id) {
        case GetBitValueId:
            lua_pushboolean(L, Memory.GetBitValue(ArgMemoryNumber(L, 1)));
            return 1;
        case SetBitValueId:
            Memory.SetBitValue(ArgMemoryNumber(L, 1), ArgBoolean(L, 2));
            return 0;
        case GetRegisterValueId:
            lua_pushinteger(L, Memory.GetRegisterValue(ArgMemoryNumber(L, 1)));
            return 1;
        case SetRegisterValueId:
            Memory.SetRegisterValue(ArgMemoryNumber(L, 1), static_cast<uint16_t>(ArgInteger(L, 2)));
            return 0;
        case GetRegisterDValueId:
            lua_pushinteger(L, Memory.GetRegisterDValue(ArgMemoryNumber(L, 1)));
            return 1;
        case SetRegisterDValueId:
            Memory.SetRegisterDValue(ArgMemoryNumber(L, 1), static_cast<uint32_t>(ArgInteger(L, 2)));
            return 0;
        case GetRegisterFValueId:
            lua_pushnumber(L, static_cast<lua_Number>(Memory.GetRegisterFValue(ArgMemoryNumber(L, 1))));
            return 1;
        case SetRegisterFValueId:
            Memory.SetRegisterFValue(ArgMemoryNumber(L, 1), static_cast<float>(ArgNumber(L, 2)));
            return 0;
        case GetRegisterInt32ValueId:
            lua_pushinteger(L, static_cast<int32_t>(Memory.GetRegisterDValue(ArgMemoryNumber(L, 1))));
            return 1;
        case SetRegisterInt32ValueId:
            Memory.SetRegisterDValue(ArgMemoryNumber(L, 1), static_cast<uint32_t>(ArgInteger(L, 2)));
            return 0;
        case GetRegisterInt64ValueId:
            lua_pushinteger(L, static_cast<lua_Integer>(Memory.GetRegisterBits(ArgMemoryNumber(L, 1), 4)));
            return 1;
        case SetRegisterInt64ValueId:
        case SetRegisterUInt64ValueId:
            Memory.SetRegisterBits(ArgMemoryNumber(L, 1), 4, ArgBits64(L, 2));
            return 0;
        case GetRegisterUInt64ValueId:
            PushUnsigned64(L, Memory.GetRegisterBits(ArgMemoryNumber(L, 1), 4));
            return 1;
        case GetRegisterDoubleValueId:
            lua_pushnumber(L, std::bit_cast<double>(Memory.GetRegisterBits(ArgMemoryNumber(L, 1), 4)));
            return 1;
        case SetRegisterDoubleValueId:
            Memory.SetRegisterBits(ArgMemoryNumber(L, 1), 4, std::bit_cast<uint64_t>(ArgNumber(L, 2)));
            return 0;
        case GetRegisterTextId: {
            const std::string text = RegisterText(Memory, ArgMemoryNumber(L, 1), ArgInteger(L, 2), OptionalSwap(L, 3));
            lua_pushlstring(L, text.data(), text.size());
            return 1;
        }
        case SetRegisterTextId:
            SetRegisterText(Memory, ArgMemoryNumber(L, 1), ArgText(L, 2), OptionalSwap(L, 3));
            return 0;
        // The input tables as masters read them: their own rows, or the table they follow.
        case GetInputRegisterValueId:
            lua_pushinteger(L, Tables.GetRegister(TMemoryTable::InputRegisters, ArgMemoryNumber(L, 1)));
            return 1;
        case SetInputRegisterValueId:
            Tables.SetRegister(
                TMemoryTable::InputRegisters, ArgMemoryNumber(L, 1), static_cast<uint16_t>(ArgInteger(L, 2)));
            return 0;
        case GetInputBitValueId:
            lua_pushboolean(L, Tables.GetBit(TMemoryTable::DiscreteInputs, ArgMemoryNumber(L, 1)));
            return 1;
        case SetInputBitValueId:
            Tables.SetBit(TMemoryTable::DiscreteInputs, ArgMemoryNumber(L, 1), ArgBoolean(L, 2));
            return 0;
        case LogId:
            LogOnMainThread("[ " + ArgText(L, 1) + " ]");
            return 0;
        default:
            return 0;
        }
    });
}

int TScriptHost::AssignIdentifier(lua_State* L, int Id, const char* Written) noexcept
{
    return Guard(Written, [&] {
        // Only ScriptSpeed takes a value; assigning another host identifier fails like
        // a value that does not convert.
        if (Id != ScriptSpeedId)
            throw EConvertError("not assignable");
        Speed = static_cast<int32_t>(std::clamp<int64_t>(ArgInteger(L, 3), 0, MaxScriptSpeed));
        return 0;
    });
}

int TScriptHost::ReadTerminated() noexcept
{
    return Guard(nullptr, [this] { return Running() ? 0 : 1; });
}

bool TScriptHost::OnStatement() noexcept
{
    if (!Unwinding())
        Guard(nullptr, [this] {
            Pause();
            return 0;
        });
    return Unwinding();
}

void TScriptHost::Pause()
{
    const int32_t speed = Speed;
    if (speed == 0) {
        std::this_thread::yield();
        return;
    }
    std::unique_lock lock(PauseMutex);
    PauseWake.wait_for(lock, std::chrono::milliseconds(speed), [this] { return AbortRequested.load(); });
}
