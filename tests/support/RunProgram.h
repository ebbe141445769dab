#pragma once

#include <string>
#include <vector>

namespace sonavix::test {

// The full path of an executable of that name on PATH, or "" when there is none.
std::string findProgram(const std::string& name);

// True when an executable of that name is on PATH.
bool programOnPath(const std::string& name);

// Runs a program (a path, or a name looked up on PATH) with an argument vector, never
// through a shell, with its standard input empty. Entries "NAME=value" of environment are
// added to (or replace) this process's environment. Standard output is collected into
// *output when output is given, else discarded; standard error goes to ours. A program still
// running after timeoutSeconds is killed. Returns the exit status, or -1 when it could not
// start, was killed by a signal or timed out.
int runProgram(const std::vector<std::string>& argv, std::string* output = nullptr,
               const std::vector<std::string>& environment = {}, int timeoutSeconds = 300);

} // namespace sonavix::test
