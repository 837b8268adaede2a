/*
 * Turns value generator definitions from text into TGeneratorDefinition and back, and keeps a
 * settings list with one definition per table and address. ParseGeneratorOption splits a single
 * option into key and text for ParseGenerator, which reads the point, the kind and the parameters
 * and then checks them together. Two static tables drive both directions: Kinds() says which
 * parameters a kind takes, ParamRules() how each is read and written, so a new parameter needs an
 * entry in both. Reading helpers report bad input by throwing EConvertError through Refuse, and
 * ParseGenerator puts the generator's key in front of the message.
 */
#include "emulator/core/project/GeneratorDefinition.h"

#include "common/base/Conversions.h"
#include "common/base/Errors.h"
#include "common/base/Translation.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <functional>
#include <map>

namespace {

using TParams = TGeneratorParams;

// Being noreturn, it lets ReadSwitch end without a return value and lets callers go on as if the
// condition they tested cannot hold.
[[noreturn]] void Refuse(const std::string& Reason)
{
    throw EConvertError(Reason);
}

// Strips blanks and tabs only. The result is a view into Text, so it must not outlive the
// characters behind it; a text of nothing but blanks gives an empty view.
std::string_view Trim(std::string_view Text)
{
    const size_t first = Text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return Text.substr(first, Text.find_last_not_of(" \t") - first + 1);
}

std::string LowerCase(std::string_view Text)
{
    std::string lower(Text);
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which bytes above 127 are where char is signed.
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

std::string Quoted(std::string_view Text)
{
    return VisibleText(std::string(Text));
}

// Without a format or precision std::to_chars writes the shortest text that reads back as the same
// double, whatever the locale, so saving and loading a parameter does not change it. That text
// fits well within 32 characters.
std::string NumberText(double Value)
{
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, Value);
    return std::string(buffer, error == std::errc {} ? end : buffer);
}

double ReadNumber(std::string_view Text, const char* Name)
{
    double value = 0;
    const char* end = Text.data() + Text.size();
    const auto [ptr, error] = std::from_chars(Text.data(), end, value);
    // std::from_chars stops at the first character it cannot use, so ptr != end refuses "12x". It
    // also accepts "inf" and "nan", which the isfinite test turns away, and it takes no leading
    // plus sign.
    if (Text.empty() || error != std::errc {} || ptr != end || !std::isfinite(value))
        Refuse(Format(Tr("'%s' is not a number for %s"), Quoted(Text).c_str(), Name));
    return value;
}

std::chrono::milliseconds ReadPeriod(std::string_view Text)
{
    // "ms" has to be tried before "s": "250ms" also ends with "s", and cutting just that would
    // leave "250m", which is no number.
    static const std::pair<const char*, double> units[]
        = { { "ms", 1 }, { "min", 60000 }, { "s", 1000 }, { "h", 3600000 } };
    // A number without a unit counts as seconds, so "2" gives 2000 ms.
    double factor = 1000;
    std::string_view number = Text;
    for (const auto& [suffix, unitFactor] : units)
        if (number.ends_with(suffix)) {
            number.remove_suffix(std::string_view(suffix).size());
            factor = unitFactor;
            break;
        }
    // The text before the unit is not trimmed again: "5 s" leaves "5 ", and the blank makes it no
    // number.
    double value = 0;
    const char* end = number.data() + number.size();
    const auto [ptr, error] = std::from_chars(number.data(), end, value);
    // Below a millisecond a period would divide by zero; a year is more than any test runs.
    const double ms = std::round(value * factor);
    // Written as a negated range so that NaN, for which both comparisons are false, is refused
    // too. The test is on the rounded value: 0.5 ms becomes 1 and passes, 0.4 ms becomes 0 and
    // does not. It also keeps the conversion to int64_t below within range.
    if (number.empty() || error != std::errc {} || ptr != end || !(ms >= 1 && ms <= 365.0 * 86400000))
        Refuse(Format(Tr("'%s' is not a period (a number with ms, s, min or h)"), Quoted(Text).c_str()));
    return std::chrono::milliseconds(static_cast<int64_t>(ms));
}

std::string PeriodText(std::chrono::milliseconds Period)
{
    const int64_t ms = Period.count();
    // Whole seconds are written in s and the rest in ms, so a period given as "1min" comes back as
    // "60s" and "1.5s" as "1500ms".
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + "s" : std::to_string(ms) + "ms";
}

bool ReadSwitch(std::string_view Text)
{
    if (SameText(Text, "on"))
        return true;
    if (SameText(Text, "off"))
        return false;
    Refuse(Format(Tr("'%s' is not on or off"), Quoted(Text).c_str()));
}

// "TABLE:ADDRESS" with an address from 0 to 65535.
std::pair<TMemoryTable, int32_t> ReadPoint(std::string_view Text)
{
    const size_t colon = Text.find(':');
    const auto table = MemoryTableNamed(Text.substr(0, colon));
    // Without a colon substr(0, npos) yields the whole text, so a bare table name would be found;
    // the colon test refuses it.
    if (colon == std::string_view::npos || !table)
        Refuse(Format(Tr("'%s' is not TABLE:ADDRESS"), Quoted(Text).c_str()));
    const auto address = TryDecimal(Text.substr(colon + 1), 65535);
    if (!address)
        Refuse(Format(Tr("'%s' is not an address (0 to 65535)"), Quoted(Text.substr(colon + 1)).c_str()));
    return { *table, static_cast<int32_t>(*address) };
}

// How one parameter moves between its text and its field. Read gets the value already trimmed by
// ReadParams and throws EConvertError when it cannot take it.
struct TParamRule {
    std::function<void(TParams&, std::string_view)> Read;
    std::function<std::string(const TParams&)> Write;
};

// The rule for a parameter held as a double. The lambdas outlive this call, so they capture by
// copy; Name is copied as a pointer only and must therefore be a string literal or live as long.
TParamRule Number(const char* Name, double TParams::*Field)
{
    return { [=](TParams& p, std::string_view t) { p.*Field = ReadNumber(t, Name); },
        [=](const TParams& p) { return NumberText(p.*Field); } };
}

// Keys are lower case, as ReadParams lowers a name before looking it up. Each name listed in
// Kinds() must have an entry here, because ReadParams and GeneratorText use the result of find
// without testing it.
const std::map<std::string, TParamRule, std::less<>>& ParamRules()
{
    static const std::map<std::string, TParamRule, std::less<>> rules {
        { "value", Number("value", &TParams::Value) },
        { "from", Number("from", &TParams::From) },
        { "to", Number("to", &TParams::To) },
        { "step", Number("step", &TParams::Step) },
        { "limit", Number("limit", &TParams::Limit) },
        { "offset", Number("offset", &TParams::Offset) },
        { "amplitude", Number("amplitude", &TParams::Amplitude) },
        { "phase", Number("phase", &TParams::Phase) },
        { "low", Number("low", &TParams::Low) },
        { "high", Number("high", &TParams::High) },
        { "duty", Number("duty", &TParams::Duty) },
        { "min", Number("min", &TParams::Min) },
        { "max", Number("max", &TParams::Max) },
        { "scale", Number("scale", &TParams::Scale) },
        { "period",
            { [](TParams& p, std::string_view t) { p.Period = ReadPeriod(t); },
                [](const TParams& p) { return PeriodText(p.Period); } } },
        { "shape",
            { [](TParams& p, std::string_view t) {
                 // Both words are tested first, so that in the next step anything but "triangle"
                 // can only be "saw".
                 if (!SameText(t, "saw") && !SameText(t, "triangle"))
                     Refuse(Format(Tr("'%s' is not a shape (saw or triangle)"), Quoted(t).c_str()));
                 p.Triangle = SameText(t, "triangle");
             },
                [](const TParams& p) { return std::string(p.Triangle ? "triangle" : "saw"); } } },
        { "loop",
            { [](TParams& p, std::string_view t) { p.Loop = ReadSwitch(t); },
                [](const TParams& p) { return std::string(p.Loop ? "on" : "off"); } } },
        { "source",
            { [](TParams& p, std::string_view t) { std::tie(p.SourceTable, p.SourceAddress) = ReadPoint(t); },
                [](const TParams& p) {
                    return std::string(MemoryTableName(p.SourceTable)) + ":" + std::to_string(p.SourceAddress);
                } } },
    };
    return rules;
}

// One kind of generator: its name in the text and the parameters it takes, in the order
// GeneratorText writes them.
struct TKindInfo {
    TGeneratorKind Kind;
    const char* Name;
    std::vector<std::string> Params;
};

const std::vector<TKindInfo>& Kinds()
{
    using enum TGeneratorKind;
    static const std::vector<TKindInfo> kinds {
        { Constant, "constant", { "value" } },
        { Counter, "counter", { "from", "step", "limit", "period" } },
        { Ramp, "ramp", { "from", "to", "period", "shape" } },
        { Sine, "sine", { "offset", "amplitude", "period", "phase" } },
        { Square, "square", { "low", "high", "period", "duty" } },
        { Toggle, "toggle", { "period", "duty" } },
        { Random, "random", { "min", "max", "step" } },
        { Timestamp, "timestamp", {} },
        { Uptime, "uptime", {} },
        { Copy, "copy", { "source", "scale", "offset" } },
        { Replay, "replay", { "loop" } },
    };
    return kinds;
}

// The search result is dereferenced untested, so each TGeneratorKind needs a row in Kinds().
const TKindInfo& KindInfo(TGeneratorKind Kind)
{
    return *std::find_if(Kinds().begin(), Kinds().end(), [Kind](const TKindInfo& k) { return k.Kind == Kind; });
}

// Limits that contradict each other, and a value that would not fit the table.
void Check(const TGeneratorDefinition& Definition)
{
    const TParams& p = Definition.Params;
    switch (Definition.Kind) {
    case TGeneratorKind::Counter:
        if (p.Step == 0)
            Refuse(Tr("the counter's step is 0"));
        // The limit must lie in the direction of the step. From 0 with step -1 and limit 10 gives
        // false != true and is refused; from 10 with step -1 and limit 0 gives false != false and
        // passes. A limit equal to from is allowed for either direction.
        if ((p.Step > 0) != (p.Limit >= p.From) && p.Limit != p.From)
            Refuse(Tr("the counter's limit lies behind from for its step"));
        break;
    case TGeneratorKind::Square:
    case TGeneratorKind::Toggle:
        if (p.Duty < 0 || p.Duty > 100)
            Refuse(Tr("duty must be 0 to 100"));
        break;
    case TGeneratorKind::Random:
        if (p.Min > p.Max)
            Refuse(Tr("min lies above max"));
        if (p.Step < 0)
            Refuse(Tr("step must not be below 0"));
        break;
    case TGeneratorKind::Replay:
        if (Definition.Type != TValueType::UInt16)
            Refuse(Tr("replay writes single registers (uint16)"));
        break;
    default:
        break;
    }
    // The last register of the value counts, not the first: a float64 takes 4, so address 65532
    // ends at 65535 and passes, while 65533 is refused.
    if (int64_t { Definition.Address } + ValueWords(Definition.Type) - 1 > 65535)
        Refuse(Format(
            Tr("a %s value at %d reaches past address 65535"), ValueTypeName(Definition.Type), Definition.Address));
}

// Applies the comma-separated "name=value" items to Definition, whose Kind and default parameters
// must be set before. A name given twice keeps its last value. TypeGiven is only ever set to true
// here, so the caller starts it at false.
void ReadParams(TGeneratorDefinition& Definition, std::string_view Text, bool& TypeGiven)
{
    const std::vector<std::string>& allowed = ParamNames(Definition.Kind);
    while (!Text.empty()) {
        const size_t comma = Text.find(',');
        const std::string_view item = Text.substr(0, comma);
        // A comma at the very end leaves nothing to read and ends the loop, while an empty item
        // between two commas is refused below as an unknown parameter.
        Text = comma == std::string_view::npos ? std::string_view {} : Text.substr(comma + 1);
        const size_t equals = item.find('=');
        const std::string name = LowerCase(Trim(item.substr(0, equals)));
        const std::string_view value
            = equals == std::string_view::npos ? std::string_view {} : Trim(item.substr(equals + 1));
        // Handled ahead of the allowed names, since the type belongs to the definition and not to
        // its Params, and no kind lists it.
        if (name == "type") {
            const auto& types = ValueTypes();
            const auto type = std::find_if(
                types.begin(), types.end(), [&](TValueType t) { return SameText(value, ValueTypeName(t)); });
            if (type == types.end())
                Refuse(Format(Tr("unknown type '%s'"), Quoted(value).c_str()));
            Definition.Type = *type;
            TypeGiven = true;
            continue;
        }
        // Also guards the lookup below: a name that passes is one of the kind's own and so has a
        // rule.
        if (equals == std::string_view::npos || std::find(allowed.begin(), allowed.end(), name) == allowed.end())
            Refuse(Format(Tr("%s takes no parameter '%s'"), GeneratorKindName(Definition.Kind), Quoted(item).c_str()));
        ParamRules().find(name)->second.Read(Definition.Params, value);
    }
}

} // namespace

const char* GeneratorKindName(TGeneratorKind Kind)
{
    return KindInfo(Kind).Name;
}

const std::vector<TGeneratorKind>& GeneratorKinds()
{
    // Built once from Kinds(), so a row added there appears here as well, in the same order.
    static const std::vector<TGeneratorKind> kinds = [] {
        std::vector<TGeneratorKind> all;
        for (const TKindInfo& info : Kinds())
            all.push_back(info.Kind);
        return all;
    }();
    return kinds;
}

const char* ValueTypeName(TValueType Type)
{
    // There is no default label, so compilers can warn when a new type has no name; Float64 leaves
    // the switch for the return at the end.
    switch (Type) {
    case TValueType::UInt16:
        return "uint16";
    case TValueType::Int16:
        return "int16";
    case TValueType::UInt32:
        return "uint32";
    case TValueType::Int32:
        return "int32";
    case TValueType::UInt64:
        return "uint64";
    case TValueType::Int64:
        return "int64";
    case TValueType::Float32:
        return "float32";
    case TValueType::Float64:
        break;
    }
    return "float64";
}

const std::vector<TValueType>& ValueTypes()
{
    using enum TValueType;
    static const std::vector<TValueType> types { UInt16, Int16, UInt32, Int32, UInt64, Int64, Float32, Float64 };
    return types;
}

// Counts 16-bit registers; the default covers the three 64-bit types.
int ValueWords(TValueType Type)
{
    switch (Type) {
    case TValueType::UInt16:
    case TValueType::Int16:
        return 1;
    case TValueType::UInt32:
    case TValueType::Int32:
    case TValueType::Float32:
        return 2;
    default:
        return 4;
    }
}

int GeneratorWords(const TGeneratorDefinition& Definition)
{
    // In a bit table a generator covers one address, whatever its Type says.
    return HoldsRegisters(Definition.Table) ? ValueWords(Definition.Type) : 1;
}

// What a parameter is when the text leaves it out. The kinds named here differ from the initial
// values of TGeneratorParams; "toggle" alone, for example, gets a period of one second.
TGeneratorParams DefaultParams(TGeneratorKind Kind)
{
    TGeneratorParams params;
    switch (Kind) {
    case TGeneratorKind::Counter:
    case TGeneratorKind::Square:
    case TGeneratorKind::Toggle:
        params.Period = std::chrono::seconds(1);
        break;
    case TGeneratorKind::Random:
        params.Step = 0;
        break;
    default:
        break;
    }
    return params;
}

const std::vector<std::string>& ParamNames(TGeneratorKind Kind)
{
    return KindInfo(Kind).Params;
}

std::string GeneratorKey(const TGeneratorDefinition& Definition)
{
    return std::string(MemoryTableName(Definition.Table)) + ":" + std::to_string(Definition.Address);
}

std::string GeneratorText(const TGeneratorDefinition& Definition)
{
    std::string text = GeneratorKindName(Definition.Kind);
    // The first parameter follows a colon and later ones a comma, as in
    // "counter:from=0,step=1,limit=100,period=1s". A kind with nothing to add stays a bare name
    // without a colon.
    char separator = ':';
    auto add = [&](const std::string& Name, const std::string& Value) {
        text += separator + Name + "=" + Value;
        separator = ',';
    };
    for (const std::string& name : ParamNames(Definition.Kind))
        add(name, ParamRules().find(name)->second.Write(Definition.Params));
    if (Definition.Type != TValueType::UInt16)
        add("type", ValueTypeName(Definition.Type));
    return text;
}

TGeneratorDefinition ParseGenerator(std::string_view Key, std::string_view Text)
{
    // Made before the try block because the handler needs it for the message.
    const std::string key(Trim(Key));
    try {
        TGeneratorDefinition definition;
        std::tie(definition.Table, definition.Address) = ReadPoint(key);
        Text = Trim(Text);
        const size_t colon = Text.find(':');
        const std::string_view kindName = Trim(Text.substr(0, colon));
        const auto kind = std::find_if(
            Kinds().begin(), Kinds().end(), [&](const TKindInfo& k) { return SameText(kindName, k.Name); });
        if (kind == Kinds().end())
            Refuse(Format(Tr("unknown kind '%s'"), Quoted(kindName).c_str()));
        definition.Kind = kind->Kind;
        // Must follow the kind, on which the defaults depend, and precede ReadParams, which
        // overwrites just the parameters the text names.
        definition.Params = DefaultParams(definition.Kind);
        bool typeGiven = false;
        if (colon != std::string_view::npos)
            ReadParams(definition, Text.substr(colon + 1), typeGiven);
        // The flag is needed because the value of Type cannot tell whether the text named one; a
        // bit refuses even the type it would have had anyway.
        if (typeGiven && !HoldsRegisters(definition.Table))
            Refuse(Tr("a bit takes no type"));
        if (definition.Kind == TGeneratorKind::Timestamp && !typeGiven && HoldsRegisters(definition.Table))
            definition.Type = TValueType::UInt32; // seconds since 1970 outgrow 16 bits
        // Comes last because it judges the values together, defaults included, and the final type:
        // a timestamp in a register table at 65535 without a type has just become two registers
        // wide and is refused.
        Check(definition);
        return definition;
    } catch (const EConvertError& error) {
        throw EConvertError(Format(Tr("generator %s: %s"), Quoted(key).c_str(), error.what()));
    }
}

TGeneratorDefinition ParseGeneratorOption(std::string_view Option)
{
    // The first equals sign ends the key; those after it belong to the parameters.
    const size_t equals = Option.find('=');
    if (equals == std::string_view::npos)
        throw EConvertError(Format(Tr("'%s' is not TABLE:ADDRESS=KIND:PARAMS"), Quoted(Option).c_str()));
    return ParseGenerator(Option.substr(0, equals), Option.substr(equals + 1));
}

void SetGenerator(TGeneratorSettings& Settings, const TGeneratorDefinition& Definition)
{
    // Table and address identify a generator. A match is replaced in place and keeps its position
    // in the list; otherwise the definition goes to the end.
    for (TGeneratorDefinition& definition : Settings.Generators)
        if (definition.Table == Definition.Table && definition.Address == Definition.Address) {
            definition = Definition;
            return;
        }
    Settings.Generators.push_back(Definition);
}

bool RemoveGenerator(TGeneratorSettings& Settings, TMemoryTable Table, int32_t Address)
{
    // std::erase_if returns how many it removed, so the result is false when no generator was
    // there.
    return std::erase_if(Settings.Generators, [&](const TGeneratorDefinition& s) {
        return s.Table == Table && s.Address == Address;
    }) > 0;
}

// The pointer leads into the vector of Settings, so adding or removing a generator can invalidate
// it. Just the starting address matches: the later registers of a wider value find nothing, unless
// another generator starts there.
const TGeneratorDefinition* FindGenerator(const TGeneratorSettings& Settings, TMemoryTable Table, int32_t Address)
{
    for (const TGeneratorDefinition& definition : Settings.Generators)
        if (definition.Table == Table && definition.Address == Address)
            return &definition;
    return nullptr;
}
