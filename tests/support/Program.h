#pragma once

#include <string>
#include <vector>

namespace sonavix::test {

// The full path of a program on PATH, or "" when it is not installed.
std::string findProgram(const std::string& name);

// Runs argv[0] (a path) with its arguments, without a shell, its input empty and its output
// discarded. Returns the exit status, or -1 when it could not start, was killed by a signal
// or did not end within timeoutSeconds (it is then killed).
int runProgram(const std::vector<std::string>& argv, int timeoutSeconds = 120);

} // namespace sonavix::test
