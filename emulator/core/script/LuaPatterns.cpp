// The matcher and the four functions around it follow Lua 5.4's own in lstrlib.c function
// by function (match_class, matchbracketclass, singlematch, matchbalance, max_expand,
// min_expand, the capture functions, match, nospecials, str_find_aux, gmatch_aux, add_s,
// add_value, str_gsub), with the step count added: any result that differs from Lua's is a
// fault here (tests/fuzz/fuzz_lua_patterns.cpp compares the two). Lua's licence:
//
// Copyright (C) 1994-2022 Lua.org, PUC-Rio.
//
// Permission is hereby granted, free of charge, to any person obtaining a copy of this
// software and associated documentation files (the "Software"), to deal in the Software
// without restriction, including without limitation the rights to use, copy, modify,
// merge, publish, distribute, sublicense, and/or sell copies of the Software, and to permit
// persons to whom the Software is furnished to do so, subject to the following conditions:
//
// The above copyright notice and this permission notice shall be included in all copies or
// substantial portions of the Software.
//
// THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR IMPLIED,
// INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY, FITNESS FOR A PARTICULAR
// PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL THE AUTHORS OR COPYRIGHT HOLDERS BE LIABLE
// FOR ANY CLAIM, DAMAGES OR OTHER LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR
// OTHERWISE, ARISING FROM, OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER
// DEALINGS IN THE SOFTWARE.
#include "emulator/core/script/LuaPatterns.h"

#include "common/base/Translation.h"

#include <cctype>
#include <cstddef>
#include <cstring>
#include <lua.hpp>

// Every function here may raise a Lua error (a longjmp), so none holds an object with a
// destructor. The pattern and the text are Lua strings, so a byte past their end (the
// terminating zero) may be read, as Lua's own matcher does.
namespace {

constexpr char Escape = '%';
// A closing bracket or parenthesis alone is not listed, so find looks for a pattern such as "a)"
// as plain text.
constexpr const char* Specials = "^$*+?.([%-";
constexpr int MaxCaptures = 32; // as Lua's LUA_MAXCAPTURES
constexpr int MaxMatchDepth = 200; // recursion of the matcher, as Lua's
// Both markers are negative, so they cannot be mistaken for a real length, which is zero or more.
constexpr ptrdiff_t CaptureUnfinished = -1;
constexpr ptrdiff_t CapturePosition = -2;

int Unsigned(char C)
{
    return static_cast<unsigned char>(C);
}

struct TCapture {
    const char* Init;
    ptrdiff_t Length; // or CaptureUnfinished, CapturePosition
};

struct TMatchState {
    const char* SrcInit;
    const char* SrcEnd;
    const char* PatternEnd;
    lua_State* L;
    uint64_t StepsLeft;
    int DepthLeft;
    int Level; // captures opened so far
    TCapture Capture[MaxCaptures];
};

// Leaves StepsLeft, DepthLeft and Level unset: SetBudget and Restart must both run before the
// first Match.
void Prepare(TMatchState& Ms, lua_State* L, const char* S, size_t Ls, const char* P, size_t Lp)
{
    Ms.L = L;
    Ms.SrcInit = S;
    Ms.SrcEnd = S + Ls;
    Ms.PatternEnd = P + Lp;
}

// A fresh match attempt at another place of the text; the budget runs on.
void Restart(TMatchState& Ms)
{
    Ms.Level = 0;
    Ms.DepthLeft = MaxMatchDepth;
}

void SetBudget(TMatchState& Ms, size_t TextLength)
{
    // The allowance grows in proportion to the text, and all start positions tried under it draw
    // on the same sum.
    Ms.StepsLeft = PatternBaseBudget + PatternBudgetPerByte * TextLength;
}

void Charge(TMatchState& Ms, uint64_t Steps)
{
    // Compared before subtracting, because the unsigned counter would wrap round to a huge
    // allowance. luaL_error does not return.
    if (Steps > Ms.StepsLeft)
        luaL_error(Ms.L, "%s", Tr("pattern match takes too many steps"));
    Ms.StepsLeft -= Steps;
}

const char* Match(TMatchState& Ms, const char* S, const char* P);

int CheckCapture(TMatchState& Ms, int Digit)
{
    // "%1" is index 0, and "%0" becomes -1 and is refused. A reference inside its own capture, as
    // in "(a%1)", is refused too, since that capture has no length yet.
    const int index = Digit - '1';
    if (index < 0 || index >= Ms.Level || Ms.Capture[index].Length == CaptureUnfinished)
        return luaL_error(Ms.L, "invalid capture index %%%d", index + 1);
    return index;
}

int CaptureToClose(TMatchState& Ms)
{
    // Searches from the newest capture back, which pairs nested parentheses: in "((a)b)" the first
    // ")" closes the second capture, the next one finds that closed and takes the first. Position
    // captures carry another marker and are passed over.
    for (int level = Ms.Level - 1; level >= 0; --level)
        if (Ms.Capture[level].Length == CaptureUnfinished)
            return level;
    return luaL_error(Ms.L, "invalid pattern capture");
}

// The end of the single-character class at P.
const char* ClassEnd(TMatchState& Ms, const char* P)
{
    switch (*P++) {
    case Escape:
        if (P == Ms.PatternEnd)
            luaL_error(Ms.L, "malformed pattern (ends with '%%')");
        return P + 1;
    case '[':
        if (*P == '^')
            ++P;
        // The first character is consumed before the test for "]", so "[]]" is a set holding a
        // closing bracket.
        do {
            if (P == Ms.PatternEnd)
                luaL_error(Ms.L, "malformed pattern (missing ']')");
            // The bound keeps a pattern ending in "[%" from stepping past its end; the next round
            // then reports the missing bracket.
            if (*P++ == Escape && P < Ms.PatternEnd)
                ++P; // an escaped character, such as "%]"
        } while (*P != ']');
        return P + 1;
    default:
        return P;
    }
}

// C and Class must be in 0..255, as the ctype functions require, hence the calls to Unsigned at
// the callers.
bool MatchClass(int C, int Class)
{
    bool matches = false;
    switch (std::tolower(Class)) {
    case 'a':
        matches = std::isalpha(C);
        break;
    case 'c':
        matches = std::iscntrl(C);
        break;
    case 'd':
        matches = std::isdigit(C);
        break;
    case 'g':
        matches = std::isgraph(C);
        break;
    case 'l':
        matches = std::islower(C);
        break;
    case 'p':
        matches = std::ispunct(C);
        break;
    case 's':
        matches = std::isspace(C);
        break;
    case 'u':
        matches = std::isupper(C);
        break;
    case 'w':
        matches = std::isalnum(C);
        break;
    case 'x':
        matches = std::isxdigit(C);
        break;
    case 'z': // deprecated, still matched by Lua 5.4
        matches = C == 0;
        break;
    default:
        // An escaped character that names no class stands for itself, so "%." matches a dot. This
        // returns before the inversion below.
        return Class == C;
    }
    // A capital letter inverts the class: for "%D" and the character 5, isdigit is true and the
    // result false.
    return std::isupper(Class) ? !matches : matches;
}

// P is at the '[' of a set whose ']' is at End.
bool MatchSet(int C, const char* P, const char* End)
{
    bool inside = true;
    if (P[1] == '^') {
        inside = false;
        ++P;
    }
    // For "[a-c_]" and the character b, P is at a and sees the hyphen, moves two on to c, and
    // compares b with both ends. In "[a-]" the hyphen is the last character before End, so it is
    // no range and is compared as itself.
    while (++P < End) {
        if (*P == Escape) {
            ++P;
            if (MatchClass(C, Unsigned(*P)))
                return inside;
        } else if (P[1] == '-' && P + 2 < End) {
            P += 2;
            if (Unsigned(P[-2]) <= C && C <= Unsigned(*P))
                return inside;
        } else if (Unsigned(*P) == C) {
            return inside;
        }
    }
    return !inside;
}

bool SingleMatch(const TMatchState& Ms, const char* S, const char* P, const char* ClassEndP)
{
    // Without this test "." would match the terminating zero behind the text, and repetitions
    // would run on past it.
    if (S >= Ms.SrcEnd)
        return false;
    const int c = Unsigned(*S);
    switch (*P) {
    case '.':
        return true;
    case Escape:
        return MatchClass(c, Unsigned(P[1]));
    case '[':
        return MatchSet(c, P, ClassEndP - 1);
    default:
        return Unsigned(*P) == c;
    }
}

// "%bxy" with P at x.
const char* MatchBalance(TMatchState& Ms, const char* S, const char* P)
{
    if (P >= Ms.PatternEnd - 1)
        luaL_error(Ms.L, "malformed pattern (missing arguments to '%%b')");
    if (S >= Ms.SrcEnd || *S != *P)
        return nullptr;
    const char open = P[0];
    const char close = P[1];
    int depth = 1;
    while (++S < Ms.SrcEnd) {
        Charge(Ms, 1);
        // The closing character is tested first, so that with equal delimiters, as in "%b||", the
        // second one ends the match. For "%b()" on "(a(b)c)" the depth goes 1, 2, 1, 0 and the
        // match takes in the last parenthesis.
        if (*S == close) {
            if (--depth == 0)
                return S + 1;
        } else if (*S == open) {
            ++depth;
        }
    }
    return nullptr;
}

// "%f[set]" with P just past "%f"; on a frontier P moves past the set.
bool MatchFrontier(TMatchState& Ms, const char* S, const char*& P)
{
    if (*P != '[')
        luaL_error(Ms.L, "missing '[' after '%%f' in pattern");
    const char* end = ClassEnd(Ms, P);
    // Zero stands for the character before the text, and the terminating zero for the one after
    // it. "%f[%a]" can therefore match at the very start of a word that opens the text, and
    // "%f[%A]" at the very end.
    const int previous = S == Ms.SrcInit ? 0 : Unsigned(S[-1]);
    if (MatchSet(previous, P, end - 1) || !MatchSet(Unsigned(*S), P, end - 1))
        return false;
    P = end;
    return true;
}

// Item P .. End repeated as often as it matches, then fewer times while the rest fails.
const char* MaxExpand(TMatchState& Ms, const char* S, const char* P, const char* End)
{
    ptrdiff_t count = 0;
    while (SingleMatch(Ms, S + count, P, End)) {
        // This scan runs outside Match, so it has to pay for itself.
        Charge(Ms, 1);
        ++count;
    }
    // For "a*ab" on "aaab" the count is 3; the rest "ab" fails at the b, then succeeds with a
    // count of 2. The count is signed so that the loop can end below zero.
    for (; count >= 0; --count)
        if (const char* result = Match(Ms, S + count, End + 1))
            return result;
    return nullptr;
}

// Item P .. End repeated as seldom as the rest allows.
const char* MinExpand(TMatchState& Ms, const char* S, const char* P, const char* End)
{
    // For "a-b" on "aab" the rest "b" is tried at offsets 0, 1 and 2 and succeeds at the last. No
    // charge is needed here: Match charges for every attempt with a non-empty rest, and an empty
    // rest succeeds at once.
    for (;;) {
        if (const char* result = Match(Ms, S, End + 1))
            return result;
        if (!SingleMatch(Ms, S, P, End))
            return nullptr;
        ++S;
    }
}

const char* StartCapture(TMatchState& Ms, const char* S, const char* P, ptrdiff_t What)
{
    if (Ms.Level >= MaxCaptures)
        luaL_error(Ms.L, "too many captures");
    // Recorded before the rest is matched, because a closing parenthesis or a back reference in
    // that rest looks it up.
    Ms.Capture[Ms.Level] = { S, What };
    ++Ms.Level;
    const char* result = Match(Ms, S, P);
    // Gives the slot back, so that the next alternative tried by a caller finds the captures as
    // they were.
    if (!result)
        --Ms.Level;
    return result;
}

const char* EndCapture(TMatchState& Ms, const char* S, const char* P)
{
    const int level = CaptureToClose(Ms);
    Ms.Capture[level].Length = S - Ms.Capture[level].Init;
    const char* result = Match(Ms, S, P);
    // Opened again so that a shorter or longer repetition can close it anew. In "(a*)ab" on "aaab"
    // the capture is first closed with length 3, reopened, and then closed with length 2.
    if (!result)
        Ms.Capture[level].Length = CaptureUnfinished;
    return result;
}

// "%1" .. "%9": the text of an earlier capture again.
const char* MatchBackReference(TMatchState& Ms, const char* S, int Digit)
{
    const TCapture& capture = Ms.Capture[CheckCapture(Ms, Digit)];
    // A position capture's length reads as huge, so it never matches, as in Lua.
    const auto length = static_cast<size_t>(capture.Length);
    if (static_cast<size_t>(Ms.SrcEnd - S) < length)
        return nullptr;
    Charge(Ms, length);
    if (std::memcmp(capture.Init, S, length) == 0)
        return S + length;
    return nullptr;
}

// A single-character item and its repetition. True: the rest of the pattern is to be
// matched at S, P; false: S is the result.
bool SingleItem(TMatchState& Ms, const char*& S, const char*& P)
{
    const char* end = ClassEnd(Ms, P);
    if (!SingleMatch(Ms, S, P, end)) {
        // "+" is missing from this list because it needs at least one match. At the pattern's end
        // *end is the terminating zero, which means no repetition.
        if (*end == '*' || *end == '?' || *end == '-') {
            P = end + 1; // zero repetitions are fine
            return true;
        }
        S = nullptr;
        return false;
    }
    switch (*end) {
    case '?':
        // The match with the character is tried first; the one without it goes on in the caller's
        // loop and costs no further recursion.
        if (const char* result = Match(Ms, S + 1, end + 1)) {
            S = result;
            return false;
        }
        P = end + 1;
        return true;
    case '+':
        // The first occurrence is already matched, so MaxExpand starts behind it and may fall back
        // to zero more.
        S = MaxExpand(Ms, S + 1, P, end);
        return false;
    case '*':
        S = MaxExpand(Ms, S, P, end);
        return false;
    case '-':
        S = MinExpand(Ms, S, P, end);
        return false;
    default:
        // Plain items advance in Match's own loop, so a long literal pattern does not use up the
        // recursion depth.
        ++S;
        P = end;
        return true;
    }
}

// The end of the match of pattern P at S, or nullptr.
const char* Match(TMatchState& Ms, const char* S, const char* P)
{
    // With a depth of 200, the 201st nested call raises the error.
    if (Ms.DepthLeft-- == 0)
        luaL_error(Ms.L, "pattern too complex");
    while (P != Ms.PatternEnd) {
        Charge(Ms, 1);
        // Stays false where S already holds the outcome for the whole remaining pattern, as after
        // a parenthesis, whose helper matches the rest itself, or where an item failed and S is
        // null. The loop then ends.
        bool single = false;
        switch (*P) {
        case '(':
            if (P[1] == ')')
                S = StartCapture(Ms, S, P + 2, CapturePosition);
            else
                S = StartCapture(Ms, S, P + 1, CaptureUnfinished);
            break;
        case ')':
            S = EndCapture(Ms, S, P + 1);
            break;
        case '$':
            // Only a "$" at the very end is an anchor; in "a$b" it is an ordinary character.
            if (P + 1 != Ms.PatternEnd) {
                single = true;
                break;
            }
            S = S == Ms.SrcEnd ? S : nullptr;
            break;
        case Escape:
            switch (P[1]) {
            case 'b':
                S = MatchBalance(Ms, S, P + 2);
                if (S) {
                    // Skips the four characters of "%bxy"; the "continue" goes on with the outer
                    // loop, not the switch.
                    P += 4;
                    continue;
                }
                break;
            case 'f':
                P += 2;
                if (MatchFrontier(Ms, S, P))
                    continue;
                S = nullptr;
                break;
            case '0':
            case '1':
            case '2':
            case '3':
            case '4':
            case '5':
            case '6':
            case '7':
            case '8':
            case '9':
                S = MatchBackReference(Ms, S, Unsigned(P[1]));
                if (S) {
                    P += 2;
                    continue;
                }
                break;
            default:
                single = true;
                break;
            }
            break;
        default:
            single = true;
            break;
        }
        if (!single || !SingleItem(Ms, S, P))
            break;
    }
    // Each return that is not a Lua error passes here, so the depth counts the calls in progress
    // and not those made so far.
    ++Ms.DepthLeft;
    return S;
}

// Pushes capture Index, or the whole match S .. E when the pattern has no captures.
void PushCapture(TMatchState& Ms, int Index, const char* S, const char* E)
{
    // Index 0 is valid without captures, which lets "%1" in a replacement mean the whole match.
    if (Index >= Ms.Level) {
        if (Index != 0)
            luaL_error(Ms.L, "invalid capture index %%%d", Index + 1);
        lua_pushlstring(Ms.L, S, static_cast<size_t>(E - S));
        return;
    }
    const TCapture& capture = Ms.Capture[Index];
    // Reached by a pattern such as "(a", which can match although its parenthesis never closes.
    if (capture.Length == CaptureUnfinished)
        luaL_error(Ms.L, "unfinished capture");
    if (capture.Length == CapturePosition)
        lua_pushinteger(Ms.L, capture.Init - Ms.SrcInit + 1);
    else
        lua_pushlstring(Ms.L, capture.Init, static_cast<size_t>(capture.Length));
}

// S nullptr: only the captures (find's extra results).
int PushCaptures(TMatchState& Ms, const char* S, const char* E)
{
    const int count = Ms.Level == 0 && S ? 1 : Ms.Level;
    // A pattern may have 32 captures, more than the 20 free stack slots Lua guarantees a C
    // function.
    luaL_checkstack(Ms.L, count, "too many captures");
    for (int i = 0; i < count; ++i)
        PushCapture(Ms, i, S, E);
    return count;
}

// Whether P (which may hold zeros) has no special character at all.
bool NoSpecials(const char* P, size_t Length)
{
    size_t upto = 0;
    do {
        // strpbrk stops at a zero, so the search resumes behind each one: for "a", zero, ".b" the
        // first round sees only "a", the second starts at offset 2 and finds the dot.
        if (std::strpbrk(P + upto, Specials))
            return false;
        upto += std::strlen(P + upto) + 1;
    } while (upto <= Length);
    return true;
}

// The 0-based start of a search from a 1-based, possibly negative position.
size_t StartOffset(lua_Integer Position, size_t Length)
{
    // The result may exceed Length, which the callers must check. From the end, -3 with a length
    // of 5 gives 2; a position before the start is moved to 0.
    if (Position > 0)
        return static_cast<size_t>(Position) - 1;
    if (Position == 0 || Position < -static_cast<lua_Integer>(Length))
        return 0;
    return Length - static_cast<size_t>(-Position);
}

int FindOrMatch(lua_State* L, bool Find)
{
    size_t textLength = 0;
    size_t patternLength = 0;
    const char* text = luaL_checklstring(L, 1, &textLength);
    const char* pattern = luaL_checklstring(L, 2, &patternLength);
    const size_t start = StartOffset(luaL_optinteger(L, 3, 1), textLength);
    // A start equal to the length is allowed, because an empty match can still succeed there.
    if (start > textLength) {
        lua_pushnil(L);
        return 1;
    }
    if (Find && (lua_toboolean(L, 4) || NoSpecials(pattern, patternLength))) {
        // memmem's two-way search stays linear where a naive one would not.
        if (const void* found = memmem(text + start, textLength - start, pattern, patternLength)) {
            // Lua positions count from 1 and include the end: "lo" in "hello" is at offset 3 and
            // gives 4 and 5. An empty pattern gives an end one less than its start.
            const ptrdiff_t at = static_cast<const char*>(found) - text;
            lua_pushinteger(L, at + 1);
            lua_pushinteger(L, at + static_cast<ptrdiff_t>(patternLength));
            return 2;
        }
        lua_pushnil(L);
        return 1;
    }
    TMatchState ms;
    // The anchor is taken off here, since Match would treat it as an ordinary character. It ties
    // the match to the start offset, not to the start of the text.
    const bool anchored = *pattern == '^';
    if (anchored) {
        ++pattern;
        --patternLength;
    }
    Prepare(ms, L, text, textLength, pattern, patternLength);
    SetBudget(ms, textLength - start);
    const char* from = text + start;
    // The comparison uses the old value of the pointer, so the end of the text is tried as well,
    // once.
    do {
        Restart(ms);
        if (const char* end = Match(ms, from, pattern)) {
            if (!Find)
                return PushCaptures(ms, from, end);
            lua_pushinteger(L, from - text + 1);
            lua_pushinteger(L, end - text);
            return PushCaptures(ms, nullptr, nullptr) + 2;
        }
    } while (from++ < ms.SrcEnd && !anchored);
    lua_pushnil(L);
    return 1;
}

int Find(lua_State* L)
{
    return FindOrMatch(L, true);
}

int MatchText(lua_State* L)
{
    return FindOrMatch(L, false);
}

struct TGmatchState {
    const char* From;
    const char* Pattern;
    const char* LastMatch; // an empty match right here was given already
    TMatchState Ms;
};

// Upvalues: the text, the pattern (kept alive) and the iteration's state.
int GmatchNext(lua_State* L)
{
    auto* gm = static_cast<TGmatchState*>(lua_touserdata(L, lua_upvalueindex(3)));
    // The iterator may be resumed from another coroutine than the one that made it; results and
    // errors belong to the caller's stack.
    gm->Ms.L = L;
    // Each step of the iteration gets a new budget, sized by the text still ahead.
    SetBudget(gm->Ms, static_cast<size_t>(gm->Ms.SrcEnd - gm->From));
    for (const char* from = gm->From; from <= gm->Ms.SrcEnd; ++from) {
        Restart(gm->Ms);
        const char* end = Match(gm->Ms, from, gm->Pattern);
        // For "%a*" on "ab c" the first match ends at offset 2. The empty match there ends at the
        // same place and is skipped, so the next result is "c".
        if (end && end != gm->LastMatch) {
            gm->From = gm->LastMatch = end;
            return PushCaptures(gm->Ms, from, end);
        }
    }
    return 0;
}

int Gmatch(lua_State* L)
{
    size_t textLength = 0;
    size_t patternLength = 0;
    const char* text = luaL_checklstring(L, 1, &textLength);
    const char* pattern = luaL_checklstring(L, 2, &patternLength);
    size_t start = StartOffset(luaL_optinteger(L, 3, 1), textLength);
    // One past the end makes the iterator's loop finish at once, however large the position was.
    if (start > textLength)
        start = textLength + 1;
    // Drops the optional position, so that text, pattern and state are the three values the
    // closure takes as upvalues, in that order.
    lua_settop(L, 2);
    auto* gm = static_cast<TGmatchState*>(lua_newuserdatauv(L, sizeof(TGmatchState), 0));
    Prepare(gm->Ms, L, text, textLength, pattern, patternLength);
    gm->From = text + start;
    gm->Pattern = pattern;
    gm->LastMatch = nullptr;
    lua_pushcclosure(L, GmatchNext, 3);
    return 1;
}

// The replacement text (argument 3) with "%0" .. "%9" and "%%" filled in.
void AddReplacementText(TMatchState& Ms, luaL_Buffer* B, const char* S, const char* E)
{
    lua_State* L = Ms.L;
    size_t length = 0;
    const char* text = lua_tolstring(L, 3, &length);
    const char* escape = nullptr;
    // memchr works by length, as the replacement may hold zeros. A "%" at the very end is followed
    // by the terminating zero and ends in the error below.
    while ((escape = static_cast<const char*>(std::memchr(text, Escape, length))) != nullptr) {
        luaL_addlstring(B, text, static_cast<size_t>(escape - text));
        const char* p = escape + 1;
        if (*p == Escape) {
            luaL_addchar(B, *p);
        } else if (*p == '0') {
            luaL_addlstring(B, S, static_cast<size_t>(E - S));
        } else if (std::isdigit(Unsigned(*p))) {
            PushCapture(Ms, *p - '1', S, E);
            luaL_addvalue(B);
        } else {
            luaL_error(L, "invalid use of '%c' in replacement string", Escape);
        }
        length -= static_cast<size_t>(p + 1 - text);
        text = p + 1;
    }
    luaL_addlstring(B, text, length);
}

// Adds the replacement of match S .. E; false when it kept the original text.
bool AddReplacement(TMatchState& Ms, luaL_Buffer* B, const char* S, const char* E, int Kind)
{
    lua_State* L = Ms.L;
    switch (Kind) {
    case LUA_TFUNCTION: {
        lua_pushvalue(L, 3);
        const int count = PushCaptures(Ms, S, E);
        lua_call(L, count, 1);
        break;
    }
    case LUA_TTABLE:
        PushCapture(Ms, 0, S, E);
        lua_gettable(L, 3);
        break;
    default:
        AddReplacementText(Ms, B, S, E);
        return true;
    }
    // A nil or false result keeps the matched text, which still has to go into the buffer. The
    // value is popped first, because the buffer may keep its own item on the stack and expects it
    // on top.
    if (!lua_toboolean(L, -1)) {
        lua_pop(L, 1);
        luaL_addlstring(B, S, static_cast<size_t>(E - S));
        return false;
    }
    if (!lua_isstring(L, -1))
        luaL_error(L, "invalid replacement value (a %s)", luaL_typename(L, -1));
    luaL_addvalue(B);
    return true;
}

int Gsub(lua_State* L)
{
    size_t textLength = 0;
    size_t patternLength = 0;
    const char* from = luaL_checklstring(L, 1, &textLength);
    const char* pattern = luaL_checklstring(L, 2, &patternLength);
    const int kind = lua_type(L, 3);
    // The default is the largest possible number of matches: an empty pattern fits at each of the
    // 4 places in and around "abc".
    const lua_Integer maxReplacements = luaL_optinteger(L, 4, static_cast<lua_Integer>(textLength) + 1);
    luaL_argexpected(L, kind == LUA_TNUMBER || kind == LUA_TSTRING || kind == LUA_TFUNCTION || kind == LUA_TTABLE, 3,
        "string/function/table");
    const bool anchored = *pattern == '^';
    if (anchored) {
        ++pattern;
        --patternLength;
    }
    TMatchState ms;
    Prepare(ms, L, from, textLength, pattern, patternLength);
    // One budget serves the whole call, whatever the number of replacements.
    SetBudget(ms, textLength);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    const char* lastMatch = nullptr;
    lua_Integer replaced = 0;
    bool changed = false;
    while (replaced < maxReplacements) {
        Restart(ms);
        const char* end = Match(ms, from, pattern);
        if (end && end != lastMatch) {
            ++replaced;
            // AddReplacement stands on the left of the "or" because it must run for each match,
            // even once changed is true.
            changed = AddReplacement(ms, &b, from, end, kind) || changed;
            from = lastMatch = end;
        } else if (from < ms.SrcEnd) {
            // No new match here: one character is copied as it is and the search moves on, which
            // also gets it past an empty match.
            luaL_addchar(&b, *from++);
        } else {
            break;
        }
        if (anchored)
            break;
    }
    // When no replacement altered anything the original string is returned and the buffer dropped;
    // otherwise the text behind the last match is still to be added.
    if (changed) {
        luaL_addlstring(&b, from, static_cast<size_t>(ms.SrcEnd - from));
        luaL_pushresult(&b);
    } else {
        lua_pushvalue(L, 1);
    }
    lua_pushinteger(L, replaced);
    return 2;
}

} // namespace

void InstallBudgetedPatterns(lua_State* L)
{
    static const luaL_Reg functions[] = {
        { "find", Find },
        { "match", MatchText },
        { "gmatch", Gmatch },
        { "gsub", Gsub },
        { nullptr, nullptr },
    };
    // Stores the functions in the table on top of the stack, overwriting entries of the same
    // names; the caller must have pushed that table.
    luaL_setfuncs(L, functions, 0);
}
