#pragma once

#include "library/text/LocalizedText.h"

namespace sonavix::texts {

// What a failed hand-over of songs to a player tells the user.
extern const LocalizedText errorCreatingPlayerPlaylist; // "Error creating playlist to send..."
extern const LocalizedText errorSendingPlaylist;        // "Error sending playlist to player."

} // namespace sonavix::texts
