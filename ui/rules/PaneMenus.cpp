// The panes' popup menus as data, and the small rules around them: the tree's pictures, the
// text hit test, the name of a new filter and saving the song picture.
#include "ui/rules/PaneMenus.h"

#include "library/core/NameRules.h"
#include "library/text/LocalizedText.h"
#include "platform/TextFormat.h"
#include "ui/rules/MainMenus.h"

#include <algorithm>

namespace sonavix {

namespace {

const LocalizedText newFilterText(40006);      // "New Filter..."
const LocalizedText editFilterText(40007);     // "Edit Filter"
const LocalizedText deleteFilterText(40008);   // "Delete Filter"
const LocalizedText newPlaylistText(40009);    // "New Playlist..."
const LocalizedText savePlaylistText(40010);   // "Save Playlist"
const LocalizedText revertPlaylistText(40011); // "Revert Playlist"
const LocalizedText deletePlaylistText(40012); // "Delete Playlist"
const LocalizedText openLocationText(40045);   // "Open File Location (Ctrl O)"
const LocalizedText lessLikeText(40085);       // "Less Like This"
const LocalizedText moreLikeText(40086);       // "More Like This"
const LocalizedText songInfoText(40090);       // "Song Information (Ctrl I)"
const LocalizedText propertiesText(40537);     // "Properties"
const LocalizedText saveImageTitle(40568);     // "Save Image As..."

// The persons of each artist view as the album menu names them: 1 artists, 14 composers,
// 15 conductors, 16 orchestras, 17 lyricists, any other contributors.
std::u16string_view personsOfView(int artistView)
{
    // The results are views of literals, so they stay valid after the call. The contributors' own
    // view, -1, is covered by the default.
    switch (artistView) {
    case 1:
        return u"Artists";
    case 14:
        return u"Composers";
    case 15:
        return u"Conductors";
    case 16:
        return u"Orchestras";
    case 17:
        return u"Lyricists";
    default:
        return u"Contributors";
    }
}

} // namespace

// Chooses the picture's number for a tree node. The filter and the device type count for filter
// nodes alone, and the pending state for the other nodes alone.
int treeImage(bool filterNode, bool hasFilter, std::string_view deviceTypeName, bool pendingState)
{
    if (filterNode) {
        // A filter takes precedence over the device type, so a filter node of a disk device still
        // gets 1.
        if (hasFilter)
            return 1;
        if (deviceTypeName == "diskdevice")
            return 5;
        if (deviceTypeName == "netdevice")
            return 6;
        return 2;
    }
    return pendingState ? 3 : 0;
}

// Finds which text lies under the point. The right and bottom edges are exclusive, so neighbouring
// rectangles do not both claim a shared border: with one from 10 to 20, x = 20 misses it. Where
// rectangles overlap the first one wins, an empty one is never hit, and -1 means none.
int hitTestTextRects(const std::vector<Rect>& textRects, int x, int y)
{
    for (size_t i = 0; i < textRects.size(); ++i) {
        const Rect& r = textRects[i];
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
            return static_cast<int>(i);
    }
    return -1;
}

// Builds the popup menu for the kind of tree node. Entries that make no sense for a node are left
// out, while those that are blocked by its present state are mostly greyed.
MenuDescription buildTreeMenu(const TreeMenuState& s)
{
    using Node = TreeMenuState::Node;
    MenuDescription menu;
    switch (s.node) {
    case Node::Filter:
        menu.push_back(commandEntry(Command::EditFilter, editFilterText.text()));
        menu.push_back(commandEntry(Command::DeleteFilter, deleteFilterText.text()));
        break;
    case Node::Root:
        menu.push_back(commandEntry(Command::DeviceProperties, propertiesText.text()));
        menu.push_back(commandEntry(Command::NewFilter, newFilterText.text()));
        if (s.offersNewPlaylist)
            menu.push_back(commandEntry(Command::NewPlaylist, newPlaylistText.text()));
        // Refreshing and closing are offered only on the root of a device.
        if (s.device) {
            menu.push_back(commandEntry(Command::RefreshShown, u"&Refresh Songs (Ctrl R)"));
            menu.push_back(MenuEntry::separator());
            menu.push_back(commandEntry(Command::CloseDevice, u"Close Device"));
        }
        break;
    case Node::Playlist:
        // The third argument is the grey flag: a watch list keeps the entry but cannot use it.
        if (s.openLocation)
            menu.push_back(
                commandEntry(Command::ShowInFolder, openLocationText.text(), s.watchList));
        // Deleting is blocked only for a watch list while a scan runs or is pending; other
        // playlists can be deleted at that time.
        menu.push_back(commandEntry(Command::DeletePlaylist, deletePlaylistText.text(),
                                    s.watchList && s.scanOrPending));
        // A watch list gets neither entry, even if it is modified.
        if (s.modified && !s.watchList) {
            menu.push_back(commandEntry(Command::SavePlaylist, savePlaylistText.text()));
            menu.push_back(commandEntry(Command::RevertPlaylist, revertPlaylistText.text()));
        }
        if (s.iTunes)
            menu.push_back(commandEntry(Command::CopyToITunes, u"Copy Playlist To iTunes"));
        // The three entries below are switches: the false is the grey flag and the last argument
        // is the tick, so they can always be chosen.
        menu.push_back(MenuEntry::separator());
        menu.push_back(
            commandEntry(Command::RelativePaths, u"Use Relative Paths", false, s.relativePaths));
        menu.push_back(
            commandEntry(Command::ExtendedM3u, u"Use Extended M3U Format", false, s.extended));
        menu.push_back(
            commandEntry(Command::ShortNames, u"Use Short Filenames", false, s.shortNames));
        break;
    // With no node there is nothing to edit, so only the entries that create something remain.
    case Node::None:
        menu.push_back(commandEntry(Command::NewFilter, newFilterText.text()));
        if (s.offersNewPlaylist)
            menu.push_back(commandEntry(Command::NewPlaylist, newPlaylistText.text()));
        break;
    }
    return menu;
}

MenuDescription buildArtistMenu(bool hasProfile, bool offerAllGenres)
{
    MenuDescription menu;
    // Without a profile the entry is greyed instead of removed, so the menu keeps its shape.
    menu.push_back(
        commandEntry(Command::SimilarArtists, u"Similar Artists... (Ctrl S)", !hasProfile));
    if (offerAllGenres)
        menu.push_back(commandEntry(Command::ArtistAllGenres, u"Select All Genres"));
    menu.push_back(commandEntry(Command::ViewSelectedArtists, u"View Selected Artists"));
    return menu;
}

// Names what would be selected. For view 14, a single genre gives "Select All Composers", mixed
// genres with mixed artists give "Select All Genres/Composers", and mixed genres alone give
// "Select All Genres". Without mixed genres, mixedArtists has no effect.
std::u16string selectAllText(bool mixedGenres, bool mixedArtists, int artistView)
{
    if (!mixedGenres)
        return u"Select All " + std::u16string(personsOfView(artistView));
    if (mixedArtists)
        return u"Select All Genres/" + std::u16string(personsOfView(artistView));
    return u"Select All Genres";
}

MenuDescription buildAlbumMenu(bool hasProfile, bool selectAll, bool mixedGenres, bool mixedArtists,
                               int artistView)
{
    MenuDescription menu;
    menu.push_back(
        commandEntry(Command::SimilarAlbums, u"Similar Albums... (Ctrl S)", !hasProfile));
    // mixedGenres, mixedArtists and artistView matter only for this entry's text; without
    // selectAll they are not used.
    if (selectAll)
        menu.push_back(commandEntry(Command::AlbumSelectAll,
                                    selectAllText(mixedGenres, mixedArtists, artistView)));
    menu.push_back(commandEntry(Command::ViewSelectedAlbums, u"View Selected Albums"));
    return menu;
}

namespace {

// The artist views in the order of their menu entries.
constexpr std::u16string_view kViewTexts[] = {u"Contributors", u"Artists",   u"Composers",
                                              u"Conductors",   u"Lyricists", u"Orchestras"};
// Checks the lengths only. That text i belongs to mode i is not checked, so a change of order in
// one array has to be made in the other as well.
static_assert(std::size(kViewTexts) == std::size(kArtistViewModes));

} // namespace

MenuDescription buildArtistViewMenu(int artistView)
{
    // A view outside the six shows the contributors.
    const bool known = artistView == 1 || (artistView >= 14 && artistView <= 17);
    // Folding an unknown view into -1 makes the comparison below tick the contributors: view 5 is
    // not known and becomes -1, while 16 stays 16.
    const int current = known ? artistView : -1;
    MenuDescription menu;
    for (int i = 0; i < static_cast<int>(std::size(kViewTexts)); ++i) {
        const int view = kArtistViewModes[i];
        // The position i makes the ids the same as those of the artist views in the View menu, so
        // both menus lead to the same command and choice.
        menu.push_back(commandEntry(Command::ArtistView, std::u16string(kViewTexts[i]), false,
                                    view == current, i));
        if (view == -1)
            menu.push_back(MenuEntry::separator());
    }
    return menu;
}

// Both entries depend on the picture, so the menu is empty when it is neither from a file nor
// savable.
MenuDescription buildPictureMenu(bool fromFile, bool savable)
{
    MenuDescription menu;
    if (fromFile)
        menu.push_back(commandEntry(Command::ShowInFolder, openLocationText.text()));
    if (savable)
        menu.push_back(commandEntry(Command::SaveImageAs, saveImageTitle.text()));
    return menu;
}

// Builds the song list's menu in stages: the duplicates entry, then the entries of a mix, then
// those for one song or for several, and last the entries common to any selection. An empty
// selection gives an empty menu, which also lets the later code call front() freely.
MenuDescription buildSongMenu(const SongMenuState& s)
{
    MenuDescription menu;
    const size_t n = s.songs.size();
    if (n == 0)
        return menu;
    // Remembers a separator that is due but not yet placed. Calling settle just before the next
    // entry places it once, and further calls do nothing until another is owed.
    bool separatorOwed = false;
    auto settle = [&] {
        if (separatorOwed)
            menu.push_back(MenuEntry::separator());
        separatorOwed = false;
    };
    if (s.duplicatesList) {
        const bool allIgnored =
            std::all_of(s.songs.begin(), s.songs.end(),
                        [](const SongMenuSong& song) { return song.ignoredDuplicate; });
        // Greyed only when every selected song is already ignored; one that is not keeps the entry
        // usable.
        menu.push_back(commandEntry(Command::IgnoreDuplicates,
                                    n == 1 ? u"Ignore This Duplicate" : u"Ignore These Duplicates",
                                    allIgnored));
        // For a single song the separator goes in at once and nothing is owed; for several it
        // waits until the next group is known.
        if (n == 1)
            menu.push_back(MenuEntry::separator());
        else
            separatorOwed = true;
    }
    // The mix's own entries concern the songs that are neither recommended nor seeds.
    std::vector<const SongMenuSong*> mixSongs;
    if (s.mix) {
        // The pointers refer to the songs in s, so they are valid only while s lives, which covers
        // this call.
        for (const SongMenuSong& song : s.songs) {
            if (!song.recommended && !song.seed)
                mixSongs.push_back(&song);
        }
    }
    // For an empty list this is true, which does no harm because it is read only where mixSongs
    // has entries.
    const bool allIncluded = std::all_of(mixSongs.begin(), mixSongs.end(),
                                         [](const SongMenuSong* song) { return song->included; });
    if (n == 1) {
        const SongMenuSong& song = s.songs.front();
        if (!mixSongs.empty()) {
            settle();
            menu.push_back(commandEntry(Command::LessLikeThis, lessLikeText.text()));
            // Greyed when the songs concerned are all included already.
            menu.push_back(commandEntry(Command::MoreLikeThis, moreLikeText.text(), allIncluded));
            menu.push_back(commandEntry(Command::ReplaceSongs, u"Replace This Song"));
            menu.push_back(commandEntry(Command::ReplaceArtists, u"Replace This Artist"));
            menu.push_back(MenuEntry::separator());
        }
        // A recommended song gets no location, information or selection entries here, just the web
        // page if it has a link. The common entries at the end still follow.
        if (song.recommended) {
            if (song.hasStoreLink) {
                settle();
                menu.push_back(commandEntry(Command::ViewWebPage,
                                            u"View Web Page (CD can be purchased here)"));
            }
        } else {
            settle();
            if (s.openLocation)
                menu.push_back(commandEntry(Command::ShowInFolder, openLocationText.text()));
            menu.push_back(commandEntry(Command::SongProperties, songInfoText.text()));
            // The person's command decides the label, and a command without a case of its own is
            // shown as an artist. A person who is already selected is greyed, since choosing that
            // entry again would change nothing.
            for (const SongMenuPerson& person : s.persons) {
                std::u16string_view format;
                switch (person.command) {
                case Command::SelectComposer:
                    format = u"Select Composer: %s";
                    break;
                case Command::SelectConductor:
                    format = u"Select Conductor: %s";
                    break;
                case Command::SelectLyricist:
                    format = u"Select Lyricist: %s";
                    break;
                case Command::SelectOrchestra:
                    format = u"Select Orchestra: %s";
                    break;
                default:
                    format = u"Select Artist: %s";
                }
                menu.push_back(
                    commandEntry(person.command, formatText(format, person.name), person.selected));
            }
            // The album entry follows the same pattern as the persons: it is greyed while the
            // album is the selected one.
            if (s.albumList)
                menu.push_back(commandEntry(Command::SelectAlbum,
                                            formatText(u"Select Album: %s", s.albumName),
                                            s.albumSelected));
            if (song.unanalyzable)
                menu.push_back(commandEntry(Command::ResetStatus, u"Reset Status"));
            if (s.hideGenres)
                menu.push_back(
                    commandEntry(Command::HideGenre, formatText(u"Hide Genre: %s", s.genreName)));
        }
    } else {
        if (!mixSongs.empty()) {
            settle();
            // Views of the artists' names, which avoids copying them; they are used only within
            // this block.
            std::vector<std::u16string_view> artists;
            for (const SongMenuSong* song : mixSongs)
                artists.push_back(song->artist);
            // Looks for two neighbours that differ. If there are none, all names are equal, so no
            // sorting is needed: A, A, B has a differing pair and gives the plural, A, A, A has
            // none and gives the singular.
            const bool severalArtists = std::adjacent_find(artists.begin(), artists.end(),
                                                           std::not_equal_to<>()) != artists.end();
            menu.push_back(commandEntry(Command::LessLikeThis, lessLikeText.text()));
            menu.push_back(commandEntry(Command::MoreLikeThis, moreLikeText.text(), allIncluded));
            menu.push_back(commandEntry(Command::ReplaceSongs, u"Replace These Songs"));
            menu.push_back(commandEntry(Command::ReplaceArtists, severalArtists
                                                                     ? u"Replace These Artists"
                                                                     : u"Replace This Artist"));
            menu.push_back(MenuEntry::separator());
        }
        // One unanalysable song among the selected ones is enough to offer the reset.
        if (std::any_of(s.songs.begin(), s.songs.end(),
                        [](const SongMenuSong& song) { return song.unanalyzable; })) {
            settle();
            menu.push_back(commandEntry(Command::ResetStatus, u"Reset Status"));
        }
        if (s.hideGenres) {
            settle();
            // The genre is named only when there is exactly one; otherwise the plural text stands
            // without a name.
            menu.push_back(commandEntry(
                Command::HideGenre, s.genreCount == 1 ? formatText(u"Hide Genre: %s", s.genreName)
                                                      : std::u16string(u"Hide Genres")));
        }
    }
    // Places the separator if none of the groups above did, so that the duplicates entry is always
    // set apart from the common entries.
    settle();
    // Needs the embed switch and at least one analysed song, since otherwise there would be no
    // analysis to archive.
    if (s.embed && std::any_of(s.songs.begin(), s.songs.end(),
                               [](const SongMenuSong& song) { return song.analysed; }))
        menu.push_back(commandEntry(Command::ArchiveAnalysis, u"Archive Analysis Into Music"));
    menu.push_back(commandEntry(Command::EditTags, u"Edit Tags... (Ctrl E)"));
    menu.push_back(commandEntry(Command::OrganiseFiles, u"Copy/Move/Rename Files... (Ctrl M)"));
    // The first song's rating serves as the measure: the others are compared with it to see
    // whether the selection shares one rating.
    const int common = s.songs.front().rating;
    const bool same =
        std::all_of(s.songs.begin(), s.songs.end(),
                    [common](const SongMenuSong& song) { return song.rating == common; });
    static constexpr std::u16string_view kStars[] = {u"*****", u"****", u"***",
                                                     u"**",    u"*",    u"- no rating -"};
    std::vector<MenuEntry> rates;
    // The entries run from five stars down, so entry i stands for rating 5 - i: a common rating of
    // 3 ticks entry 2, "***", and 0 ticks the last one. With mixed ratings none is ticked. The
    // position i also selects the id within the command's run.
    for (int i = 0; i < 6; ++i)
        rates.push_back(commandEntry(Command::Rate, std::u16string(kStars[i]), false,
                                     same && common == 5 - i, i));
    menu.push_back(
        MenuEntry::sub(n == 1 ? u"Rate This Song" : u"Rate These Songs", std::move(rates)));
    return menu;
}

} // namespace sonavix
