#pragma once
// A project file in a temporary folder, loaded from the bytes a test gives.
#include "common/files/IniFile.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>

class TIniFileFixture : public ::testing::Test {
protected:
    /// Writes Bytes to File and reads it.
    TIniFile Load(const std::string& Bytes)
    {
        PutFile(File, Bytes);
        return TIniFile(File);
    }

    TTempFolder Temp;
    std::string File = Temp / "plant.RSIM";
};
