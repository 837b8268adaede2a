/*
 * Maps a device identity to and from its section of the project file. Both directions walk one
 * table that pairs each named object's key with a member pointer, so a new named object needs an
 * entry there and a larger array size. Extended objects sit in a map by id, their keys built from
 * the number.
 */
#include "emulator/core/project/IdentificationSection.h"

#include <array>
#include <string>
#include <utility>

namespace {

constexpr const char* Section = "Identification";
constexpr int FirstExtended = 128;
constexpr int LastExtended = 255;

// The named objects in their order, each with its key.
std::array<std::pair<const char*, std::string TDeviceIdentity::*>, 7> NamedObjects()
{
    return { { { "VendorName", &TDeviceIdentity::VendorName }, { "ProductCode", &TDeviceIdentity::ProductCode },
        { "MajorMinorRevision", &TDeviceIdentity::MajorMinorRevision }, { "VendorUrl", &TDeviceIdentity::VendorUrl },
        { "ProductName", &TDeviceIdentity::ProductName }, { "ModelName", &TDeviceIdentity::ModelName },
        { "UserApplicationName", &TDeviceIdentity::UserApplicationName } } };
}

std::string ExtendedKey(int ID)
{
    return "Object" + std::to_string(ID);
}

} // namespace

TDeviceIdentity ReadIdentificationSection(const TIniFile& Ini)
{
    TDeviceIdentity identity;
    for (const auto& [key, field] : NamedObjects())
        identity.*field = Ini.ReadString(Section, key, "");
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
    // Ids without a key get no entry.
    for (int id = FirstExtended; id <= LastExtended; ++id)
        if (Ini.ValueExists(Section, ExtendedKey(id)))
            identity.Extended[static_cast<uint8_t>(id)] = Ini.ReadString(Section, ExtendedKey(id), "");
    return identity;
}

void WriteIdentificationSection(TIniFile& Ini, const TDeviceIdentity& Identity)
{
    // A blank identity is still written when the section exists, so that cleared names replace the
    // old texts.
    if (Identity == TDeviceIdentity {} && !Ini.SectionExists(Section))
        return;
    for (const auto& [key, field] : NamedObjects())
        Ini.WriteString(Section, key, Identity.*field);
    for (const auto& [id, value] : Identity.Extended)
        Ini.WriteString(Section, ExtendedKey(id), value);
}
