#pragma once

// Every developer tool has one usage text, its commands and options: "--help" as the only
// argument prints it on standard output with status 0, and a wrong command line prints it on
// standard error. A tool whose commands live in several files gives its text in pieces,
// printed one after the other.
#include <cstdio>
#include <cstring>
#include <span>

namespace sonavix::tools {

// True for the command line "TOOL --help".
inline bool asksForHelp(int argc, char** argv)
{
    return argc == 2 && std::strcmp(argv[1], "--help") == 0;
}

inline int printUsage(std::FILE* to, std::span<const char* const> usage, int status)
{
    for (const char* piece : usage)
        std::fputs(piece, to);
    return status;
}

// The answer to --help: the usage on standard output, status 0.
inline int showHelp(std::span<const char* const> usage)
{
    return printUsage(stdout, usage, 0);
}

inline int showHelp(const char* usage)
{
    return showHelp(std::span(&usage, 1));
}

// The answer to a wrong command line: the usage on standard error, and the status given (2
// unless the tool has always used another).
inline int wrongUsage(std::span<const char* const> usage, int status = 2)
{
    return printUsage(stderr, usage, status);
}

inline int wrongUsage(const char* usage, int status = 2)
{
    return wrongUsage(std::span(&usage, 1), status);
}

} // namespace sonavix::tools
