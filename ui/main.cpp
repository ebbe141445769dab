// SonavixMixer: the controller, the library and the main window on Qt's event loop.
#include "ui/ProgramDialogs.h"
#include "ui/ProgramStart.h"

int main(int argc, char** argv)
{
    return sonavix::runProgram(argc, argv, sonavix::installProgramDialogs);
}
