#pragma once
// Exception types shared by both programs. Failures throw; callers catch at
// their boundary (a request, a command, the top of a thread).
#include <stdexcept>
#include <string>

/// Stored or typed text that does not convert to the number or boolean asked for.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// A file that cannot be opened, read or written; what() names the file.
class EFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
