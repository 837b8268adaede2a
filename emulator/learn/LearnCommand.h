#pragma once
// `regsim --learn`: a capture read into one project per device unit, and what was found.
#include "emulator/learn/LearnOptions.h"

#include <stdexcept>
#include <string>
#include <vector>

/// A capture that gives no project: unreadable, or without the traffic asked for.
class ELearnError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TLearnResult {
    std::vector<std::string> Projects; ///< the project files written, by unit
    std::string Summary; ///< lines for the user
};

/// Reads the capture and writes the projects. Throws ELearnError with one line for the
/// user, EFileError when a project cannot be written.
TLearnResult LearnFromCapture(const TLearnOptions& Options);

/// LearnFromCapture with the summary on standard output and an error on standard error;
/// the program's exit status.
int RunLearn(const TLearnOptions& Options);
