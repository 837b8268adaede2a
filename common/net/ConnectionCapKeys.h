#pragma once
// The connection cap's keys in a project file: MaxConnections (0, the default, follows the
// descriptor limit) and WhenFull (CloseIdlest, the default, or Refuse). A file without
// them reads the defaults, and they are written only when they differ from the default
// or were already there, so a project that does not use them is saved as before.
#include "common/files/IniFile.h"
#include "common/net/ConnectionCap.h"

/// Reads both keys of Section; throws EConvertError naming the key and the file for a
/// value that cannot be read.
TConnectionCap ReadConnectionCap(const TIniFile& Ini, const char* Section);
/// Writes the keys of Section that differ from the default or are there already.
void WriteConnectionCap(TIniFile& Ini, const char* Section, const TConnectionCap& Cap);
