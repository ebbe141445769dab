/*
 * Gives the mix and shuffle commands empty bodies: calling them changes neither the lists passed
 * by reference nor the controller's state.
 */
#include "client/MusicClient.h"

namespace sonavix {

void MusicClient::makeMix(bool, SongFilter*, bool) {}
void MusicClient::mixSongs(Library*, const std::vector<Song*>&, bool) {}
void MusicClient::mixAlbumArtist(std::u16string_view, std::vector<Song*>&, bool) {}
void MusicClient::mixFromSeeds(Library*, bool, const std::vector<Song*>&, bool, int) {}
void MusicClient::remix(MixListSource&) {}
void MusicClient::shuffle(std::vector<Song*>&, int) {}
void MusicClient::shuffleList(int) {}

} // namespace sonavix
