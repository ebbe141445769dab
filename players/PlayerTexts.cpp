/*
 * Defines the two messages, each constructed from a single number.
 */
#include "players/PlayerTexts.h"

namespace sonavix::texts {

const LocalizedText errorCreatingPlayerPlaylist(46275);
const LocalizedText errorSendingPlaylist(46276);

} // namespace sonavix::texts
