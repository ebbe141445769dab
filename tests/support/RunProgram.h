#pragma once

#include <string>
#include <vector>

namespace sonavix::test {

// True when an executable of that name is on PATH.
bool programOnPath(const std::string& name);

// Runs a program found on PATH with an argument vector (never through a shell). Entries
// "NAME=value" of environment are added to (or replace) this process's environment. The
// program's standard output is collected into *output when output is given; its standard
// error goes to ours. Returns the exit status, or -1 when it could not run or did not exit.
int runProgram(const std::vector<std::string>& argv, std::string* output = nullptr,
               const std::vector<std::string>& environment = {});

} // namespace sonavix::test
