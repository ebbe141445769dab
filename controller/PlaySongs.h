#pragma once

#include "players/PlayerAutomation.h"
#include "players/SlimServer.h"

#include <mutex>
#include <string>
#include <vector>

namespace sonavix {

class MusicClient;
class Song;

// Playing songs: the play commands, the player playlist and the players it goes to, the
// AudioTron, and one song played from the list or the web pages.
class PlaySongs {
public:
    explicit PlaySongs(MusicClient& client) : client_(client) {}
    PlaySongs(const PlaySongs&) = delete;
    PlaySongs& operator=(const PlaySongs&) = delete;

    // The play commands: every listed song with all, else the selection (every listed song
    // when nothing is selected).
    void playSongs(bool all);
    std::vector<Song*> songsToPlay(bool all) const;
    // Writes the songs to the player playlist and opens it with the chosen player (slot 10
    // hands them to the music server on this computer first).
    void sendToPlayer(const std::vector<Song*>& songs);
    void playAudioTron(bool all);
    // One song: a recommended song's page or stream, else its file. The web services call it
    // on their own threads.
    void playSong(Song* song);
    // The song of a song-list row (a double click).
    void playRow(int row);
    // A recommended song's store location; empty for every other song.
    std::u16string storeLocation(const Song& song) const;
    // "kqz1.m3u" in the data folder's private work folder; empty when there is none.
    static std::u16string playerPlaylistPath();
    // Play commands since start.
    int playCount() const { return playCount_; }
    void setPlayCount(int count) { playCount_ = count; }
    // The music server on this computer that player slot 10 hands songs to.
    SlimServer& slimServer() { return slimServer_; }
    // The connection to the automated player that songs and playlists go to.
    PlayerAutomationLink& automation() { return automation_; }

private:
    MusicClient& client_;
    int playCount_ = 0;
    SlimServer slimServer_;
    // The one playlist file handed to players: the web pages play songs from their own threads.
    std::mutex playlistMutex_;
    PlayerAutomationLink automation_;
};

} // namespace sonavix
