#pragma once

#include "skin/rules/FrameGeometry.h"
#include "skin/rules/MenuDescription.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sonavix {

// The command ids of the panes' popup menus.
namespace paneCommand {
inline constexpr int kRefreshSongs = 32776;
inline constexpr int kSimilarArtists = 32800;
inline constexpr int kViewSelectedArtists = 32801;
inline constexpr int kSimilarAlbums = 32810;
inline constexpr int kViewSelectedAlbums = 32811;
inline constexpr int kOpenFileLocation = 32820;
inline constexpr int kSongInformation = 32821;
inline constexpr int kSelectArtist = 32822;
inline constexpr int kSelectAlbum = 32823;
inline constexpr int kResetStatus = 32824;
inline constexpr int kHideGenre = 32825;
inline constexpr int kViewWebPage = 32826;
inline constexpr int kMoreLikeThis = 32827;
inline constexpr int kLessLikeThis = 32828;
inline constexpr int kSelectAll = 32829;
inline constexpr int kIgnoreDuplicates = 32832;
inline constexpr int kEditTags = 32834;
inline constexpr int kNewFilter = 32835;
inline constexpr int kEditFilter = 32836;
inline constexpr int kDeleteFilter = 32837;
inline constexpr int kDeletePlaylist = 32838;
inline constexpr int kNewPlaylist = 32839;
inline constexpr int kSavePlaylist = 32840;
inline constexpr int kRevertPlaylist = 32841;
inline constexpr int kOrganiseFiles = 32842;
inline constexpr int kArchiveAnalysis = 32843;
inline constexpr int kRateFive = 32847; // to 32852 "no rating"
inline constexpr int kRateNone = 32852;
inline constexpr int kSelectComposer = 32853;
inline constexpr int kSelectConductor = 32854;
inline constexpr int kSelectLyricist = 32855;
inline constexpr int kSelectOrchestra = 32856;
inline constexpr int kReplaceSongs = 32861;
inline constexpr int kReplaceArtists = 32862;
inline constexpr int kCopyToITunes = 32863;
inline constexpr int kCloseDevice = 32864;
inline constexpr int kRelativePaths = 32866;
inline constexpr int kExtendedM3u = 32867;
inline constexpr int kShortNames = 32868;
inline constexpr int kDeviceProperties = 33015;
inline constexpr int kSaveImageAs = 33760;
// The artist-view menu's entries, in menu order: contributors (view -1), artists (1),
// composers (14), conductors (15), lyricists (17), orchestras (16).
inline constexpr int kViewContributors = 32001;
inline constexpr int kViewArtists = 32002;
inline constexpr int kViewComposers = 32003;
inline constexpr int kViewConductors = 32004;
inline constexpr int kViewLyricists = 32005;
inline constexpr int kViewOrchestras = 32006;
} // namespace paneCommand

// ---- the source tree ----

// The picture of a tree node (0-6 of the built-in icons treeIconNumbers): a filter node with
// a filter 1; the library or a device root 2, a device root of type "diskdevice" 5 and
// "netdevice" 6; a playlist 3 while it has a pending state, else 0.
int treeImage(bool filterNode, bool hasFilter, std::string_view deviceTypeName, bool pendingState);
// The built-in icon of each tree picture.
inline constexpr int treeIconNumbers[7] = {104, 103, 102, 105, 106, 107, 108};

// The first visible item whose text rectangle holds the point (in the rectangles' own
// coordinates); -1 for none.
int hitTestTextRects(const std::vector<Rect>& textRects, int x, int y);

// The name of a new filter: "Filter N" with the first N counting up from filterCount + 1
// that nameFree accepts.
std::u16string newFilterName(int filterCount,
                             const std::function<bool(std::u16string_view)>& nameFree);

// What the tree menu depends on.
struct TreeMenuState {
    enum class Node { None, Filter, Root, Playlist };
    Node node = Node::None;
    // Root: a device rather than the library.
    bool device = false;
    // Root and None: the library, or the (shown) device, offers "New Playlist...".
    bool offersNewPlaylist = true;
    // Playlist: a playlist of the library or of a device of type id 1.
    bool openLocation = false;
    bool watchList = false;
    // The folder scan runs or file changes are pending.
    bool scanOrPending = false;
    bool modified = false;
    // The iTunes player is installed, its automation allowed and the playlist has entries.
    bool iTunes = false;
    bool relativePaths = false;
    bool extended = false;
    bool shortNames = false;
};
MenuDescription buildTreeMenu(const TreeMenuState& state);

// ---- the browse panes ----

// The artist menu: the artist has a profile; "Select All Genres" is offered.
MenuDescription buildArtistMenu(bool hasProfile, bool offerAllGenres);

// The album menu. selectAll: some song of the album is hidden by the panes' selection;
// mixedGenres and mixedArtists: the album's songs differ in genre, in artist.
MenuDescription buildAlbumMenu(bool hasProfile, bool selectAll, bool mixedGenres, bool mixedArtists,
                               int artistView);
// The "Select All ..." text of the album menu.
std::u16string selectAllText(bool mixedGenres, bool mixedArtists, int artistView);

// The menu over the artist caption: the six views with the current one ticked.
MenuDescription buildArtistViewMenu(int artistView);

// The menu over the song picture; empty when nothing applies.
MenuDescription buildPictureMenu(bool fromFile, bool savable);

// ---- the song list ----

// What the song menu depends on; songs are the selected songs in list order.
struct SongMenuSong {
    bool recommended = false;
    bool seed = false;     // one of the shown mix's seeds
    bool included = false; // among the shown mix's included songs
    bool ignoredDuplicate = false;
    bool unanalyzable = false; // flag 0x4 or 0x20
    bool analysed = false;
    int rating = 0; // 0 for none
    std::u16string artist;
    bool hasStoreLink = false;
};
struct SongMenuPerson {
    int id = 0; // paneCommand::kSelectArtist, kSelectComposer, ...
    std::u16string name;
    bool selected = false; // already selected in the artist pane: greyed
};
struct SongMenuState {
    std::vector<SongMenuSong> songs;
    bool duplicatesList = false;
    bool mix = false;
    // Single song: "Open File Location" offered (main library or a device of type id 1).
    bool openLocation = false;
    // Single song: the persons offered under the artist view, in the menu's order, each once.
    std::vector<SongMenuPerson> persons;
    // Single song: the album list is shown (and its album name, whether it is selected).
    bool albumList = false;
    std::u16string albumName;
    bool albumSelected = false;
    // The genre list is shown and the controller offers the selection entry; the gathered
    // genres (without repeats) and the first one's name.
    bool hideGenres = false;
    int genreCount = 0;
    std::u16string genreName;
    bool embed = true; // "-embed"
};
MenuDescription buildSongMenu(const SongMenuState& state);
// The persons a single song offers: the candidates in menu order (id, name, selected) with
// their artist views; kept are those of the current view (or any view for -1), each name once.
struct PersonCandidate {
    int id = 0;
    int view = 0; // the artist view it belongs to (1, 14, 15, 16, 17)
    std::u16string name;
    bool selected = false;
};
std::vector<SongMenuPerson> offeredPersons(const std::vector<PersonCandidate>& candidates,
                                           int artistView);
// The rating a rating entry sets (5 ... 0); none for another id.
std::optional<int> ratingOfCommand(int id);

// ---- saving the song picture ----

// The text after the last '.' of the path's file name; none when the name has no '.'.
std::optional<std::u16string> fileNameExtension(std::u16string_view path);

// What saveImageAs needs from outside: a file chooser (title, default extension, filter;
// none for cancel), whether a file exists, the overwrite question, the copy.
struct SaveImageOps {
    std::function<std::optional<std::u16string>(
        std::u16string_view title, std::u16string_view initialName, std::u16string_view filter)>
        chooseFile;
    std::function<bool(const std::u16string& path)> exists;
    // The overwrite question about the final name; true for Yes.
    std::function<bool(const std::u16string& path)> askOverwrite;
    std::function<bool(const std::u16string& from, const std::u16string& to)> copy;
};
// Saves the picture file under a name the user chooses: the extension is appended to the
// chosen name first, and the final name is the one tested and asked about; on No the
// chooser opens again. The path written to, none when nothing was written.
std::optional<std::u16string> saveImageAs(const std::u16string& picturePath,
                                          const SaveImageOps& ops);

} // namespace sonavix
