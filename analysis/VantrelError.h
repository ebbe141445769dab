#pragma once

#include <exception>
#include <string>

namespace sonavix {

// The analysis engine's only exception type. Thrown and caught by value; every failure of the
// engine is one of these. Misuse by the engine's own code carries a message that begins with
// "Programming error: " (see Programming()).
class VantrelError : public std::exception {
public:
    explicit VantrelError(std::string message, int code = -1);

    // "Programming error: " + what, code -1.
    static VantrelError Programming(const std::string& what);

    const std::string& Message() const noexcept { return message_; }
    int Code() const noexcept { return code_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
    int code_;
};

} // namespace sonavix
