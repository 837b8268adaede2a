/*
 * Turns a set of function codes into a compact list such as "1-4,6" and back, and keeps that list
 * under one key of a section the caller names. A section without the key stands for the Classic
 * set, and writing that set adds no key, so the two directions agree. Parse errors start out
 * naming just the faulty entry; the section reader replaces them with one that names the key,
 * section and file.
 */
#include "emulator/core/project/ServedFunctions.h"

#include "common/base/Conversions.h"
#include "common/base/Errors.h"
#include "common/base/Translation.h"

namespace {

constexpr const char* Key = "Functions";
constexpr int LastCode = 127;

[[noreturn]] void ThrowNotValid(std::string_view Text)
{
    throw EConvertError(Format(Tr("'%s' is not a valid value"), VisibleText(Text).c_str()));
}

// Text is the part to convert and Item the whole entry it was cut from, so an error in "3-x"
// quotes all of it. Outer spaces are dropped; a blank part, as in "5-", is rejected, and so is 0.
int CodeOf(std::string_view Text, std::string_view Item)
{
    const auto first = Text.find_first_not_of(' ');
    const auto last = Text.find_last_not_of(' ');
    const auto code
        = first == std::string_view::npos ? std::nullopt : TryDecimal(Text.substr(first, last - first + 1), LastCode);
    if (!code || *code == 0)
        ThrowNotValid(Item);
    return *code;
}

} // namespace

std::string FunctionSetText(const TFunctionSet& Functions)
{
    std::string text;
    for (int code = 1; code <= LastCode; ++code) {
        if (!Functions.Has(static_cast<uint8_t>(code)))
            continue;
        int last = code;
        // The bound is tested first, so Has is not asked about a code above 127.
        while (last < LastCode && Functions.Has(static_cast<uint8_t>(last + 1)))
            ++last;
        // Two codes side by side read better as a pair than as a range.
        if (last == code + 1)
            last = code;
        text += (text.empty() ? "" : ",") + std::to_string(code);
        if (last > code)
            text += "-" + std::to_string(last);
        // Resumes behind what was written. For 1, 2, 3, 4, 6, 7 code jumps from 1 to 4 after
        // "1-4"; at 6 last was set back to 6, so 7 gets its own pass and the text is "1-4,6,7".
        code = last;
    }
    return text;
}

TFunctionSet ParseFunctionSet(std::string_view Text)
{
    TFunctionSet set;
    size_t start = 0;
    while (start <= Text.size()) {
        const size_t end = std::min(Text.find(',', start), Text.size());
        const std::string_view item = Text.substr(start, end - start);
        // Moves on before the blank check, as the continue would otherwise meet the same item
        // forever.
        start = end + 1;
        if (item.find_first_not_of(' ') == std::string_view::npos)
            continue;
        // Without a dash, substr(0, npos) is the whole item and the range is that single code.
        const size_t dash = item.find('-');
        const int first = CodeOf(item.substr(0, dash), item);
        const int last = dash == std::string_view::npos ? first : CodeOf(item.substr(dash + 1), item);
        if (last < first)
            ThrowNotValid(item);
        for (int code = first; code <= last; ++code)
            set.Add(static_cast<uint8_t>(code));
    }
    return set;
}

TFunctionSet ReadServedFunctions(const TIniFile& Ini, std::string_view Section)
{
    // A missing key and a blank one differ: the first gives the Classic set, the second an empty
    // set.
    if (!Ini.ValueExists(Section, Key))
        return TFunctionSet::Classic();
    const std::string text = Ini.ReadString(Section, Key, "");
    try {
        return ParseFunctionSet(text);
    } catch (const EConvertError&) {
        throw EConvertError(Format(Tr("\"%s\" is not a valid value for key %s in section [%s] of \"%s\""),
            VisibleText(text).c_str(), Key, std::string(Section).c_str(), VisibleText(Ini.FileName()).c_str()));
    }
}

void WriteServedFunctions(TIniFile& Ini, std::string_view Section, const TFunctionSet& Functions)
{
    // An existing key is rewritten even for the Classic set, or the earlier list would stay in
    // force.
    if (Functions != TFunctionSet::Classic() || Ini.ValueExists(Section, Key))
        Ini.WriteString(Section, Key, FunctionSetText(Functions));
}
