#pragma once

#include "controller/CommandState.h"
#include "controller/Commands.h"
#include "skin/rules/FrameGeometry.h"
#include "skin/rules/MenuDescription.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sonavix {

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

MenuDescription buildSongMenu(const SongMenuState& state);
} // namespace sonavix
