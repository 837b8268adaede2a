#pragma once
// How the window's tables show, kept in the settings file's section "MainFrm" beside the
// placement: which of the register table's views show ("RegisterViews", their names
// separated by commas, "Value" for the register's unsigned value) and the address base
// ("AddressBase": 0, 1 or PLC). The keys are written once they differ from the defaults,
// so a settings file stays as it was until the user changes either.
#include "emulator/core/memory/AddressBase.h"

#include <string>
#include <vector>

struct TGridViewSettings {
    std::vector<std::string> RegisterViews { "Word", "DWord", "Float", "Hex", "Binary" };
    TAddressBase Base = TAddressBase::Zero;
    bool operator==(const TGridViewSettings&) const = default;
};

/// Overwrites the values of Views that FileName holds; a file that cannot be read, or an
/// unknown base, changes nothing. Names are taken as written; the window skips unknown ones.
void LoadGridViews(const std::string& FileName, TGridViewSettings& Views);
/// Writes the keys that differ from the defaults or are in the file already, keeping the
/// rest of the file. Throws EFileError when the file cannot be written.
void StoreGridViews(const std::string& FileName, const TGridViewSettings& Views);
