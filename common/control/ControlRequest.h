#pragma once
// A control API request refused before it changed anything.
#include <stdexcept>
#include <string>

/// A request refused with Status (4xx) and one sentence saying what is wrong.
class EControlRequest : public std::runtime_error {
public:
    EControlRequest(int Status, const std::string& Sentence)
        : std::runtime_error(Sentence)
        , Status(Status)
    {
    }
    int Status;
};
