#include "dialogs/OptionsDialog.h"

namespace sonavix {

bool showOptionsDialog(MusicClient&, QWidget*)
{
    return false;
}

} // namespace sonavix
