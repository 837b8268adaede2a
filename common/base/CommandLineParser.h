#pragma once
// The command-line reading both programs share; each program declares its own options.
// An option is written "--name", or "--name value" / "--name=value" when it takes a
// value; a short name ("-h") is declared as an option of its own. Everything else is
// positional: "--" ends the options, and by default an argument not starting with "--" is
// an option only when declared, so the empty project path that the dispatcher may pass and
// a negative number stay arguments of their own. Strict programs (the headless ones) take
// every argument starting with "-" for an option, so a mistyped one is refused, never
// served as a path.
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

/// A command line that cannot be understood; what() says why.
class ECommandLineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Whether Option is given in Args before a "--"; known before parsing, it may decide how
/// the rest is read (--headless makes a program strict).
bool OptionGiven(const std::vector<std::string>& Args, const std::string& Option);

class TCommandLineParser {
public:
    /// Declares the option Name ("--help") without a value; OnSeen runs when it is given.
    void Flag(std::string Name, std::function<void()> OnSeen);
    /// Declares the option Name with a value, handed to OnValue, which may throw
    /// ECommandLineError for a value it cannot take.
    void Value(std::string Name, std::function<void(const std::string&)> OnValue);
    /// Every argument starting with "-" (before "--") is an option; off by default.
    void SetStrict(bool On) { Strict = On; }
    /// Declares -h/--help and -V/--version, which set Help and Version.
    void HelpAndVersion(bool& Help, bool& Version);

    /// Reads Args (without the program name), running the handlers of the options in
    /// order, and returns the positional arguments. Throws ECommandLineError for an
    /// undeclared option and for a value that is missing or not wanted.
    std::vector<std::string> Parse(const std::vector<std::string>& Args) const;

private:
    bool IsOption(const std::string& Arg) const;

    struct TOption {
        std::string Name;
        bool TakesValue;
        std::function<void(const std::string&)> Handle;
    };
    std::vector<TOption> Options;
    bool Strict = false;
};
