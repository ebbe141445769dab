#pragma once

#include "controller/ClientDialogs.h"

#include <string>

namespace sonavix {

// "-unattended" (the program reads it from its command line): no dialog waits for a person.
// Messages and questions print on standard output, one line each, questions are answered No
// (or Cancel), choosers are cancelled and check boxes stay as they are; the close request
// closes without its questions.

// One line on standard output, flushed at once (any thread).
void printProgramLine(const std::string& line);

// The controller's dialogs of an unattended run: the headless dialogs without answers, each
// call printed as "message TEXT" or "question TEXT ANSWER".
class UnattendedDialogs : public HeadlessClientDialogs {
public:
    UnattendedDialogs();
};

} // namespace sonavix
