#include "ui/ProgramDialogs.h"

#include "ui/DialogWindows.h"
#include "ui/MainCommandHooks.h"
#include "ui/MainWindow.h"

namespace sonavix {

void installProgramDialogs(QtClientDialogs& dialogs, MainWindow& window, MusicClient& client)
{
    installDialogWindows(dialogs, &window, client);
    // after the dialog windows: the window's search commands open the panel made above
    installMainCommandHooks(client);
}

} // namespace sonavix
