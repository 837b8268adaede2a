#pragma once
// What the emulated device tells of itself, the project file's section "Identification":
// the seven named objects and extended ones as "Object128" to "Object255". A project
// without the section tells nothing but empty basic objects, and is saved without it
// while nothing is filled in, so such a file stays as it was.
#include "common/files/IniFile.h"
#include "modbus/wire/DeviceIdentity.h"

TDeviceIdentity ReadIdentificationSection(const TIniFile& Ini);
void WriteIdentificationSection(TIniFile& Ini, const TDeviceIdentity& Identity);
