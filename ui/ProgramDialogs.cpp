/*
 * Passes the dialogs, window and client straight on to installDialogWindows, unchanged.
 */
#include "ui/ProgramDialogs.h"

#include "ui/DialogWindows.h"

namespace sonavix {

void installProgramDialogs(QtClientDialogs& dialogs, MainWindow& window, MusicClient& client)
{
    installDialogWindows(dialogs, window, client);
}

} // namespace sonavix
