/*
 * Matches arguments against a list of declared options and runs their handlers. Flag, Value and
 * HelpAndVersion fill that list and must run before Parse, which walks the arguments once from
 * left to right; IsOption decides whether an argument is looked up or returned as positional. When
 * two declarations share a name, the first one wins.
 */
#include "common/base/CommandLineParser.h"

#include "common/base/Translation.h"

#include <algorithm>

void TCommandLineParser::Flag(std::string Name, std::function<void()> OnSeen)
{
    // Wrapped to the signature of Value's handlers, so Parse can call both kinds alike; the empty
    // string passed in is ignored.
    Options.push_back({ std::move(Name), false, [OnSeen = std::move(OnSeen)](const std::string&) { OnSeen(); } });
}

void TCommandLineParser::Value(std::string Name, std::function<void(const std::string&)> OnValue)
{
    Options.push_back({ std::move(Name), true, std::move(OnValue) });
}

bool OptionGiven(const std::vector<std::string>& Args, const std::string& Option)
{
    const auto end = std::find(Args.begin(), Args.end(), "--");
    return std::find(Args.begin(), end, Option) != end;
}

// The handlers keep references, so Help and Version must outlive every Parse call. Neither is set
// to false here.
void TCommandLineParser::HelpAndVersion(bool& Help, bool& Version)
{
    for (const char* name : { "--help", "-h" })
        Flag(name, [&Help] { Help = true; });
    for (const char* name : { "--version", "-V" })
        Flag(name, [&Version] { Version = true; });
}

bool TCommandLineParser::IsOption(const std::string& Arg) const
{
    // "--" itself passes this test, which is how Parse gets to see it and end the options.
    if (Arg.starts_with("--") || (Strict && Arg.starts_with("-")))
        return true;
    return std::any_of(Options.begin(), Options.end(), [&](const TOption& Option) { return Option.Name == Arg; });
}

std::vector<std::string> TCommandLineParser::Parse(const std::vector<std::string>& Args) const
{
    std::vector<std::string> positional;
    bool optionsEnded = false;
    for (size_t i = 0; i < Args.size(); ++i) {
        const std::string& arg = Args[i];
        if (optionsEnded || !IsOption(arg)) {
            positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        const size_t equals = arg.find('=');
        // Split at the first "=", so "--name=a=b" gives the value "a=b"; without one, substr takes
        // the whole argument.
        const std::string name = arg.substr(0, equals);
        const auto option
            = std::find_if(Options.begin(), Options.end(), [&](const TOption& Option) { return Option.Name == name; });
        if (option == Options.end())
            throw ECommandLineError(Format(Tr("unknown option '%s' (see --help)"), arg.c_str()));
        if (!option->TakesValue) {
            if (equals != std::string::npos)
                throw ECommandLineError(Format(Tr("option %s takes no value"), name.c_str()));
            // Handlers run at once, so those before a bad argument have already taken effect when
            // Parse throws.
            option->Handle({});
        } else if (equals != std::string::npos) {
            option->Handle(arg.substr(equals + 1));
        } else if (i + 1 < Args.size()) {
            // The next argument is consumed as it stands, even when it starts with "-" or is "--".
            option->Handle(Args[++i]);
        } else {
            throw ECommandLineError(Format(Tr("option %s needs a value"), name.c_str()));
        }
    }
    return positional;
}
