#pragma once
// The test settings in the project file's section "Simulation", and the texts of the
// values that the project file, the command line and the dialog share. A project without
// the section opens with every test setting off; one with every setting off is saved
// without the section unless the file already has it, so such a file stays as it was.
#include "common/files/IniFile.h"
#include "emulator/core/memory/ByteOrder.h"
#include "emulator/core/project/EmulatorSettings.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

constexpr const char* SimulationSection = "Simulation";

/// Function codes as "3,16"; empty for none.
std::string FunctionListText(const std::vector<uint8_t>& Functions);
/// "3,16", "3 16" or "3;16" (blanks allowed); each code 1 to 255. Throws EConvertError.
std::vector<uint8_t> ParseFunctionList(std::string_view Text);

/// An address range as "100-199", "7" for one address, "" for every address.
std::string AddressRangeText(uint16_t First, uint16_t Last);
/// The reverse of AddressRangeText; the first may not lie above the last. Throws EConvertError.
std::pair<uint16_t, uint16_t> ParseAddressRange(std::string_view Text);

/// A percentage in the shortest text that reads back to it, with "." ("2.5").
std::string PercentText(double Percent);
/// A number from 0 to 100, "." as the decimal point. Throws EConvertError.
double ParsePercent(std::string_view Text);

/// The key "WordOrder" as the order's words lie: "LowWordFirst" or "HighWordFirst".
std::string WordOrderText(TByteOrder Order);
/// One of the four order names, "LowWordFirst" or "low" (CDAB), "HighWordFirst" or
/// "high" (ABCD), in any case. Throws EConvertError.
TByteOrder ParseByteOrder(std::string_view Text);

/// Whether every test setting is off, the byte order included.
bool IsDefaultSimulation(const TSimulationSettings& Settings, TByteOrder Order);

/// Reads the section into Settings and Order; a missing key reads as off. "ByteOrder",
/// when there, holds the order and "WordOrder" is not read. Throws EConvertError naming
/// the key and the file for a value that cannot be read.
void ReadSimulationSection(const TIniFile& Ini, TSimulationSettings& Settings, TByteOrder& Order);
/// Writes every key of the section, unless all are off and the file has no such section.
/// "WordOrder" holds the order of the words, which a program that knows only two orders
/// reads; "ByteOrder" is written for an order that swaps bytes, or when the file has it.
void WriteSimulationSection(TIniFile& Ini, const TSimulationSettings& Settings, TByteOrder Order);
