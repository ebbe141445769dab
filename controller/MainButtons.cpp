/*
 * Keeps one enabled flag per main button and tells the window's view when a flag flips. The two
 * update methods work out the states from the listed songs, the selection and the browse panes,
 * and pass them through enableCommand, where the flags are written. A change made off the UI
 * thread reaches the view through the message queue.
 */
#include "controller/MainButtons.h"

#include "controller/BrowsePanes.h"
#include "controller/ClientView.h"
#include "controller/MusicClient.h"
#include "controller/PostedMessageQueue.h"
#include "controller/Recommendations.h"
#include "controller/SongList.h"
#include "controller/WatchedFiles.h"
#include "library/Library.h"
#include "library/core/NameRules.h"
#include "library/records/MusicSource.h"

#include <algorithm>

namespace sonavix {

bool MainButtons::isCommandEnabled(MainButton button) const
{
    return commandEnabled_[static_cast<size_t>(buttonIndex(button))];
}

void MainButtons::enableCommand(MainButton button, bool enabled)
{
    bool& current = commandEnabled_[static_cast<size_t>(buttonIndex(button))];
    // An unchanged state ends here, so a repeated update does not notify the view.
    if (current == enabled)
        return;
    current = enabled;
    if (client_.isUiThread()) {
        if (client_.view())
            client_.view()->commandStatesChanged();
    } else {
        client_.queue().post([this] {
            if (client_.view())
                client_.view()->commandStatesChanged();
        });
    }
}

void MainButtons::updateCommandStates()
{
    // A guarded selection is still being changed by the controller; this return also puts off the
    // replay of watch messages below.
    if (client_.songList().selectionGuarded())
        return;
    const std::vector<Song*> rows = client_.songList().songRows();
    enableCommand(MainButton::Play, !rows.empty());
    enableCommand(MainButton::AudioTron, !rows.empty());
    // One song has no order to change: 1 row disables the button, 2 rows enable it.
    enableCommand(MainButton::Shuffle, rows.size() > 1);
    enableCommand(MainButton::NewMix, std::any_of(rows.begin(), rows.end(), [](const Song* song) {
                      return song->isAnalysed();
                  }));
    updateRecommendCommand();
    if (client_.view() && client_.view()->treeShown() && client_.view()->pictureShown()) {
        const std::vector<Song*> selected = client_.songList().collectSelectedSongs();
        client_.songList().setSongImage(selected.empty() ? nullptr : selected.front());
    }
    client_.watching().replayDeferredWatchMessages();
}

void MainButtons::updateRecommendCommand()
{
    const std::vector<Song*> selected = client_.songList().collectSelectedSongs();
    const std::optional<FoundMusicSource> source =
        client_.settings.library.musicSources.find(client_.recommendations().recommendSourceId());
    bool enabled = false;
    // Without a found source whose flag is set, the panes decide even when songs are selected.
    if (!selected.empty() && source && source->source.flag) {
        enabled = std::any_of(selected.begin(), selected.end(),
                              [](const Song* song) { return song->isAnalysed(); });
    } else if (client_.view() && client_.view()->panesShown()) {
        // Held while the panes' vectors are read by reference, and released before enableCommand
        // may call the view.
        std::lock_guard lock(client_.viewMutex());
        const std::vector<Album*>& albums = client_.panes().selectedAlbums();
        const std::vector<Artist*>& artists = client_.panes().selectedArtists();
        // A selected album outranks the artists: if no selected album has a profile the button is
        // disabled, even when a selected artist has one.
        if (!albums.empty()) {
            enabled = std::any_of(albums.begin(), albums.end(),
                                  [](const Album* album) { return album->profile() != nullptr; });
        } else {
            enabled = std::any_of(artists.begin(), artists.end(), [](const Artist* artist) {
                return !equalsCaseBlind(artist->name, u"Various Artists") &&
                       artist->currentProfile() != nullptr;
            });
        }
    }
    enableCommand(MainButton::Crateful, enabled);
}

} // namespace sonavix
