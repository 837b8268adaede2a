/*
 * Converts the generator section of a project's INI file to and from TGeneratorSettings, leaving
 * the syntax of a single generator to ParseGenerator and GeneratorText. Reading builds a new set
 * and hands it over once every key has parsed. Writing edits the section in place: stale keys are
 * deleted first, then the tick and the current generators are set.
 */
#include "emulator/core/project/GeneratorSection.h"

#include "common/base/Conversions.h"
#include "common/base/Errors.h"
#include "common/base/Translation.h"

#include <algorithm>

namespace {

constexpr const char* TickKey = "TickMs";

} // namespace

void ReadGeneratorSection(const TIniFile& Ini, TGeneratorSettings& Settings)
{
    // Filled apart from Settings, so a key that throws leaves the caller's generators and tick
    // untouched.
    TGeneratorSettings settings;
    settings.TickMs = std::max(
        Ini.ReadInteger(GeneratorsSection, TickKey, TGeneratorSettings::DefaultTickMs), TGeneratorSettings::MinTickMs);
    for (const std::string& key : Ini.Keys(GeneratorsSection)) {
        if (SameText(key, TickKey))
            continue;
        try {
            SetGenerator(settings, ParseGenerator(key, Ini.ReadString(GeneratorsSection, key, "")));
        } catch (const EConvertError& error) {
            throw EConvertError(
                Format(Tr("%s in section [%s] of \"%s\""), error.what(), GeneratorsSection, Ini.FileName().c_str()));
        }
    }
    Settings = std::move(settings);
}

void WriteGeneratorSection(TIniFile& Ini, const TGeneratorSettings& Settings)
{
    if (Settings.Generators.empty() && !Ini.SectionExists(GeneratorsSection))
        return;
    // A removed generator's key has to go, since the next read takes each key but the tick's for a
    // generator.
    for (const std::string& key : Ini.Keys(GeneratorsSection)) {
        const bool kept = SameText(key, TickKey)
            || std::any_of(Settings.Generators.begin(), Settings.Generators.end(),
                [&](const TGeneratorDefinition& definition) { return SameText(key, GeneratorKey(definition)); });
        if (!kept)
            Ini.DeleteKey(GeneratorsSection, key);
    }
    Ini.WriteInteger(GeneratorsSection, TickKey, Settings.TickMs);
    for (const TGeneratorDefinition& definition : Settings.Generators)
        Ini.WriteString(GeneratorsSection, GeneratorKey(definition), GeneratorText(definition));
}
