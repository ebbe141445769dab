// SonavixService: computes one song's print ("fp") or analysis values ("analyze") into a
// result file and reports the outcome by its exit code.
#include "service/ServiceCommands.h"
#include "service/ServiceExitCodes.h"

#include <iostream>

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    return sonavix::serviceExitStatus(sonavix::runService(args, std::cout, std::cerr));
}
