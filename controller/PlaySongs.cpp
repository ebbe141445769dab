// Playing songs: the play commands, the player playlist, the network players and one song
// played from the list or the web pages.
#include "controller/PlaySongs.h"

#include "controller/ClientTexts.h"
#include "controller/CommandLine.h"
#include "controller/Mixes.h"
#include "controller/MusicClient.h"
#include "controller/Playlists.h"
#include "controller/Preferences.h"
#include "controller/SongList.h"
#include "library/CratefulSong.h"
#include "library/Song.h"
#include "library/core/ApplicationLog.h"
#include "library/text/LocalizedText.h"
#include "platform/DataFolder.h"
#include "platform/Text.h"
#include "players/AudioTron.h"
#include "players/OtherPrograms.h"
#include "players/PlayerTexts.h"

#include <algorithm>
#include <filesystem>
#include <mutex>

namespace sonavix {

namespace {

const LocalizedText kSampleMixOffer(46277);
const LocalizedText kErrorLaunchingBrowser(46281);

// The play commands that pass before the sample mix is offered.
constexpr int kPlaysBeforeMixOffer = 3;

// The store source whose songs are opened as pages.
constexpr int32_t kStoreLinkKind = 3;

// The page of a song of the store source; empty for any other song.
std::u16string storePage(const PlaySongs& playing, const Song& song)
{
    // The flag is tested before the cast because both must hold: a flagged song of another class
    // gives a null cast, and a CratefulSong of another kind has no page. Either way the result is
    // empty, which playSongs takes as "play it normally".
    if (!(song.flags & SongFlag::kRecommended))
        return {};
    const auto* recommended = dynamic_cast<const CratefulSong*>(&song);
    if (!recommended || recommended->kind != kStoreLinkKind)
        return {};
    return playing.storeLocation(song);
}

bool fileExists(const std::u16string& path)
{
    // The error_code overload reports a failed lookup as false instead of throwing, so one
    // unreadable path doesn't end the caller's loop. A folder also counts as no file.
    std::error_code error;
    return std::filesystem::is_regular_file(wideToUtf8(path), error);
}

} // namespace

std::u16string PlaySongs::playerPlaylistPath()
{
    // The qualification is needed: the bare name would find this member first and call itself
    // without end.
    return sonavix::playerPlaylistPath();
}

// A selection counts only when all is false. The result is empty only when the list has no songs,
// so callers must cope with that.
std::vector<Song*> PlaySongs::songsToPlay(bool all) const
{
    if (!all) {
        std::vector<Song*> selected = client_.songList().collectSelectedSongs();
        if (!selected.empty())
            return selected;
    }
    return client_.songList().songRows();
}

void PlaySongs::playSongs(bool all)
{
    try {
        const std::vector<Song*> songs = songsToPlay(all);
        for (const Song* song : songs) {
            // The first store song in list order decides the whole command: its page opens,
            // nothing goes to the player and the play isn't counted. With a file, a store song and
            // another file, only the page opens.
            const std::u16string page = storePage(*this, *song);
            if (!page.empty()) {
                if (!execute(page, u".html", chosenPlayer(client_.options())))
                    client_.showMessage(kErrorLaunchingBrowser.text());
                return;
            }
        }
        sendToPlayer(songs);
        // An empty song list counts too, since sendToPlayer simply returns on it. Plays 1 to 3
        // stop at the test below and the fourth is the first that can bring the offer.
        ++playCount_;
        if (!client_.mixes().mixOfferPending() || playCount_ <= kPlaysBeforeMixOffer)
            return;
        if (!client_.preferencesFile().preferences().offerSampleMix) {
            client_.mixes().setMixOfferPending(false);
            return;
        }
        // Without an analysed song there is nothing to mix from: a later play asks.
        if (std::none_of(songs.begin(), songs.end(),
                         [](const Song* song) { return song->isAnalysed(); }))
            return;
        // The preference itself is handed over as the check's flag, so ticking the box switches
        // off later offers whatever the answer is.
        const bool yes =
            client_.askYesNoWithCheck(kSampleMixOffer.text(), texts::dontShowAgain.text(),
                                      client_.preferencesFile().preferences().offerSampleMix);
        if (yes)
            client_.mixes().makeMix(client_.mixes().mix().restrictToGenres.load(), nullptr, false);
        // Yes and no both settle the offer. An exception from makeMix skips this line and leaves
        // it pending.
        client_.mixes().setMixOfferPending(false);
    } catch (...) {
        logTrappedException(u"play");
    }
}

void PlaySongs::sendToPlayer(const std::vector<Song*>& songs)
{
    if (songs.empty())
        return;
    PlayerChoice choice = chosenPlayer(client_.options());
    // The link is a member, so the pointer stays valid for the call, and the copy made for the
    // opener below carries it along.
    choice.automation = &automation_;
    if (choice.playerIndex == kSlimServerSlot) {
        std::vector<std::u16string> paths;
        paths.reserve(songs.size());
        for (const Song* song : songs)
            paths.push_back(song->fullPath());
        // This does not replace the playlist: the same songs are still written to the file and
        // opened below.
        slimServerPlay(slimServer_, paths);
    }
    // Held from the writing until the player has been asked to open the file, so that a web thread
    // can't replace the playlist in between. The mutex isn't recursive: nothing called from here
    // on may come back into sendToPlayer on this thread.
    std::lock_guard lock(playlistMutex_);
    const std::u16string path = playerPlaylistPath();
    if (path.empty() || !client_.playlists().writePlaylist(path, songs)) {
        client_.showMessage(texts::errorCreatingPlayerPlaylist.text());
        return;
    }
    // The music server's slot has no player of its own: the desktop's association opens it.
    PlayerChoice opener = choice;
    if (opener.playerIndex == kSlimServerSlot)
        opener.playerIndex = -1;
    if (!openWithPlayer(path, opener))
        client_.showMessage(texts::errorSendingPlaylist.text());
}

void PlaySongs::playAudioTron(bool all)
{
    try {
        AudioTron* player = client_.options().audioTron.get();
        if (!player)
            return;
        const std::vector<Song*> songs = songsToPlay(all);
        // The old queue is emptied before anything is added, so the player ends up with just these
        // songs.
        player->stop();
        player->clear();
        bool playing = false;
        for (const Song* song : songs) {
            // The player reaches the files under their full names through the settings'
            // prefixes; there are no short names to fall back on here.
            const std::u16string path = song->fullPath();
            if (!fileExists(path))
                continue;
            // Playback starts with the first song the player accepts, while the rest are still
            // being queued. A refused song leaves the flag clear, so the next accepted one starts
            // it.
            if (player->queueFile(wideToUtf8(path)) && !playing) {
                player->play();
                playing = true;
            }
        }
        if (!playing)
            player->play();
    } catch (...) {
        logTrappedException(u"playAudioTron");
    }
}

void PlaySongs::playSong(Song* song)
{
    if (!song)
        return;
    try {
        PlayerChoice choice = chosenPlayer(client_.options());
        choice.automation = &automation_;
        // Recommended songs are dealt with before the player slot is looked at, so here they never
        // go to the music server.
        if (song->flags & SongFlag::kRecommended) {
            const std::u16string location = storeLocation(*song);
            if (location.empty()) {
                // Posted when this is not the UI thread.
                client_.showMessage(texts::noStreaming.text());
                return;
            }
            const auto* recommended = dynamic_cast<const CratefulSong*>(song);
            // Kind 3 is a page and goes to execute as ".html"; any other kind is handed to the
            // chosen player as a stream.
            const bool page = recommended && recommended->kind == kStoreLinkKind;
            const bool opened =
                page ? execute(location, u".html", choice) : openWithPlayer(location, choice);
            if (!opened)
                client_.showMessage(texts::playerError.text());
            return;
        }
        if (choice.playerIndex == kSlimServerSlot) {
            // This slot has no player to open a file with, so the single song takes the playlist
            // route, lock included.
            sendToPlayer({song});
            return;
        }
        // The song's own file is opened, so the shared playlist file and its mutex aren't
        // involved.
        if (!openWithPlayer(song->fullPath(), choice))
            client_.showMessage(texts::playerError.text());
    } catch (...) {
        logTrappedException(u"playSong");
    }
}

void PlaySongs::playRow(int row)
{
    if (Song* song = client_.songList().songAtRow(row))
        client_.playSong(song);
}

std::u16string PlaySongs::storeLocation(const Song& song) const
{
    if (song.flags & SongFlag::kRecommended)
        return recommendedSongLocation(song);
    return {};
}

} // namespace sonavix
