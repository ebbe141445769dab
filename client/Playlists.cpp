#include "client/MusicClient.h"

namespace sonavix {

std::vector<Song*> MusicClient::readM3uPlaylist(const std::u16string&, bool& notAllFound,
                                                UserPlaylist*)
{
    notAllFound = false;
    return {};
}
void MusicClient::openPlaylist() {}
void MusicClient::saveAsPlaylist() {}
bool MusicClient::writePlaylist(const std::u16string&, const std::vector<Song*>&)
{
    return false;
}

} // namespace sonavix
