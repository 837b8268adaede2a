#pragma once
// The function codes a project answers, key "Functions" of its section "Project". A
// project without the key answers 1 to 6, 15 and 16, and is saved without it while it
// keeps that set, so such a file stays as it was.
#include "common/files/IniFile.h"
#include "modbus/wire/FunctionSet.h"

#include <string>
#include <string_view>

/// The codes as "1-6,15,16": runs of three or more codes as ranges.
std::string FunctionSetText(const TFunctionSet& Functions);
/// Codes and ranges ("1-6,15,16,22,23"; blanks allowed), each code 1 to 127. A code the
/// server has no answer for stays in the set, so that a project keeps what it lists, and is
/// answered as one left out. Throws EConvertError.
TFunctionSet ParseFunctionSet(std::string_view Text);

/// The project's set; TFunctionSet::Classic() without the key. Throws EConvertError.
TFunctionSet ReadServedFunctions(const TIniFile& Ini, std::string_view Section);
void WriteServedFunctions(TIniFile& Ini, std::string_view Section, const TFunctionSet& Functions);
