#pragma once
// The command-line reading both programs share; each program declares its own options.
// An option is written "--name", or "--name value" / "--name=value" when it takes a
// value. Everything else is positional: "--" ends the options, and an argument not
// starting with "--" is never an option, so the empty project path that the dispatcher may
// pass stays an argument of its own.
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

/// A command line that cannot be understood; what() says why.
class ECommandLineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TCommandLineParser {
public:
    /// Declares the option Name ("--help") without a value; OnSeen runs when it is given.
    void Flag(std::string Name, std::function<void()> OnSeen);
    /// Declares the option Name with a value, handed to OnValue, which may throw
    /// ECommandLineError for a value it cannot take.
    void Value(std::string Name, std::function<void(const std::string&)> OnValue);

    /// Reads Args (without the program name), running the handlers of the options in
    /// order, and returns the positional arguments. Throws ECommandLineError for an
    /// undeclared option and for a value that is missing or not wanted.
    std::vector<std::string> Parse(const std::vector<std::string>& Args) const;

private:
    struct TOption {
        std::string Name;
        bool TakesValue;
        std::function<void(const std::string&)> Handle;
    };
    std::vector<TOption> Options;
};
