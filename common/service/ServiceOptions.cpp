/*
 * Binds the two service options to the caller's TServiceOptions, through handlers that refuse an
 * empty value.
 */
#include "common/service/ServiceOptions.h"

#include "common/base/Translation.h"

namespace {

void NonEmptyValue(TCommandLineParser& Parser, const char* Name, std::string& Target)
{
    // Target is captured by reference, so it must outlive the parsing; an option not given leaves
    // it untouched.
    Parser.Value(Name, [Name, &Target](const std::string& Value) {
        if (Value.empty())
            throw ECommandLineError(Format(Tr("option %s: '%s' is not a valid value"), Name, Value.c_str()));
        Target = Value;
    });
}

} // namespace

void DeclareServiceOptions(TCommandLineParser& Parser, TServiceOptions& Options)
{
    NonEmptyValue(Parser, "--ready-file", Options.ReadyFile);
    NonEmptyValue(Parser, "--bind", Options.BindAddress);
}
