#include "ui/ProgramDialogs.h"

#include "dialogs/DialogWindows.h"
#include "dialogs/MainCommandHooks.h"
#include "ui/MainWindow.h"

namespace sonavix {

// Referenced weakly, so that the program links while the main window's dialog commands are
// not yet part of it; they are installed as soon as they are.
[[gnu::weak]] void installMainCommandHooks(MusicClient& client);

void installProgramDialogs(QtClientDialogs& dialogs, MainWindow& window, MusicClient& client)
{
    installDialogWindows(dialogs, &window, client);
    if (&installMainCommandHooks != nullptr)
        installMainCommandHooks(client);
    // The tag editor's Advanced button (connectTagEditor) is connected where the editor and
    // the automatic tagging panel are made, with the main window's dialog commands.
}

} // namespace sonavix
