#include "ui/ProgramDialogs.h"

#include "dialogs/DialogWindows.h"
#include "dialogs/MainCommandHooks.h"
#include "ui/MainWindow.h"

namespace sonavix {

void installProgramDialogs(QtClientDialogs& dialogs, MainWindow& window, MusicClient& client)
{
    installDialogWindows(dialogs, &window, client);
    // after the dialog windows: the window's search commands open the panel made above
    installMainCommandHooks(client);
}

} // namespace sonavix
