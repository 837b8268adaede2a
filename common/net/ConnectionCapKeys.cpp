#include "common/net/ConnectionCapKeys.h"

#include "common/base/Conversions.h"
#include "common/base/Errors.h"
#include "common/base/Translation.h"

#include <string>

namespace {

[[noreturn]] void ThrowBadValue(const TIniFile& Ini, const char* Section, const char* Key, const std::string& Text)
{
    throw EConvertError(Format(Tr("\"%s\" is not a valid value for key %s in section [%s] of \"%s\""), Text.c_str(),
        Key, Section, Ini.FileName().c_str()));
}

} // namespace

TConnectionCap ReadConnectionCap(const TIniFile& Ini, const char* Section)
{
    TConnectionCap cap;
    if (Ini.ValueExists(Section, "MaxConnections")) {
        const std::string text = Ini.ReadString(Section, "MaxConnections", "");
        const auto value = TryStrToInt(text);
        if (!value || *value < 0)
            ThrowBadValue(Ini, Section, "MaxConnections", text);
        cap.MaxConnections = static_cast<size_t>(*value);
    }
    if (Ini.ValueExists(Section, "WhenFull")) {
        const std::string text = Ini.ReadString(Section, "WhenFull", "");
        const auto value = ParseWhenFull(text);
        if (!value)
            ThrowBadValue(Ini, Section, "WhenFull", text);
        cap.WhenFull = *value;
    }
    return cap;
}

void WriteConnectionCap(TIniFile& Ini, const char* Section, const TConnectionCap& Cap)
{
    const TConnectionCap defaults;
    if (Cap.MaxConnections != defaults.MaxConnections || Ini.ValueExists(Section, "MaxConnections"))
        Ini.WriteString(Section, "MaxConnections", std::to_string(Cap.MaxConnections));
    if (Cap.WhenFull != defaults.WhenFull || Ini.ValueExists(Section, "WhenFull"))
        Ini.WriteString(Section, "WhenFull", WhenFullText(Cap.WhenFull));
}
