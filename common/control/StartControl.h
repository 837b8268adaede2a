#pragma once
// Starting the control API that a program's options ask for.
#include "common/control/ControlOptions.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

/// The API that Options ask for, made by Make(Endpoint, Token) and listening, its URL
/// printed on standard error as "PROGRAM: control API on URL" (never translated: whoever
/// started the program reads it); none when Options ask for none. Throws when the token
/// file is refused or the API cannot listen.
template <class TMake> auto StartControl(const char* Program, const TControlOptions& Options, TMake Make)
{
    using TApi = typename decltype(Make(*Options.Endpoint, std::optional<std::string>()))::element_type;
    if (!Options.Endpoint)
        return std::unique_ptr<TApi>();
    std::optional<std::string> token;
    if (Options.TokenFile)
        token = ReadControlToken(*Options.TokenFile);
    std::unique_ptr<TApi> control = Make(*Options.Endpoint, std::move(token));
    control->Listen();
    std::fprintf(stderr, "%s: control API on %s\n", Program, control->Url().c_str());
    return control;
}
