/*
 * Reports an empty list of moods; loading, mixing and saving moods have no effect.
 */
#include "client/MusicClient.h"

namespace sonavix {

std::vector<std::u16string> MusicClient::listMoods() const
{
    return {};
}
void MusicClient::loadMood(const std::u16string&) {}
void MusicClient::doMoodMix() {}
void MusicClient::saveAsMood() {}

} // namespace sonavix
