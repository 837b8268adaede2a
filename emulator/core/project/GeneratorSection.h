#pragma once
// The project file's section "Generators": TickMs, then one key per generator in the
// syntax of --generate ("holding:4=sine:offset=50,amplitude=10,period=60s"). A project
// without generators is saved without the section unless the file already has it, so an
// existing project stays byte for byte as it was.
#include "common/files/IniFile.h"
#include "emulator/core/project/GeneratorDefinition.h"

constexpr const char* GeneratorsSection = "Generators";

/// Reads the section into Settings (none and a 100 ms tick when it is missing; a tick
/// below 10 ms reads as 10). Throws EConvertError naming the key and the file.
void ReadGeneratorSection(const TIniFile& Ini, TGeneratorSettings& Settings);
/// Writes the section: keys of generators no longer there go, others keep their place.
void WriteGeneratorSection(TIniFile& Ini, const TGeneratorSettings& Settings);
