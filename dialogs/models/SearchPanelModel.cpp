/*
 * Works out where the search panel may stand and how its inside is divided, and keeps the results
 * it lists with the more-like and less-like marks. The geometry functions hold no state:
 * placeSearchPanel turns a proposed rectangle into a final one plus a dock state, from which
 * dockedPanelRect later finds the position again. SearchPanelModel is filled by setResults, read
 * by row index, and feeds the profiles of its context and marks to a measure through fillMeasure.
 * Context and marks are untyped pointers read according to the current results kind, so a change
 * of kind must go through setResults, which drops the marks.
 */
#include "dialogs/models/SearchPanelModel.h"

#include "library/Album.h"
#include "library/Artist.h"
#include "library/Song.h"
#include "library/core/NameRules.h"

#include <algorithm>
#include <cstdlib>

namespace sonavix {

namespace {

constexpr std::u16string_view kVariousArtists = u"Various Artists";
constexpr std::u16string_view kMiscellaneous = u"Miscellaneous";

// Strictly less than the snap distance: edges 11 pixels apart are near, 12 apart are not.
bool near(int a, int b)
{
    return std::abs(a - b) < kSnapDistance;
}

// Moves a rectangle without changing its size; the placement steps rely on this so that snapping
// never resizes the panel.
Rect withOrigin(const Rect& r, int left, int top)
{
    return {left, top, left + r.width(), top + r.height()};
}

// The four ways a panel meets the main window, tried in order; the first whose edge is near
// decides alone. Snapping sets that edge one pixel over the main window and aligns the other
// axis with the main window's near edges.
struct MainSnap {
    DockSide side = DockSide::None;
    // Whether the two rectangles share some span along the other axis; callers ignore the side
    // when they do not.
    bool overlaps = false;
};

// A near edge ends the search even if the rectangles do not overlap along it, so a later side is
// not tried instead. With the main window's right edge at 500, a panel whose left edge is at 508
// gives Right; at 512 the next edge is tested.
MainSnap mainSnapCase(const Rect& r, const Rect& m)
{
    const bool vertical = r.top < m.bottom && r.bottom > m.top;
    const bool horizontal = r.left < m.right && r.right > m.left;
    if (near(r.left, m.right))
        return {DockSide::Right, vertical};
    if (near(r.top, m.bottom))
        return {DockSide::Below, horizontal};
    if (near(r.right, m.left))
        return {DockSide::Left, vertical};
    if (near(r.bottom, m.top))
        return {DockSide::Above, horizontal};
    return {};
}

Rect snapToMain(const Rect& r, const Rect& m, DockSide side)
{
    const int w = r.width();
    const int h = r.height();
    int left = r.left;
    int top = r.top;
    // The top edges win when both pairs are near, and the panel keeps its own top when neither is.
    // The distances are taken from the incoming rectangle, not from the values being built.
    const auto alignTop = [&] {
        if (near(r.top, m.top))
            top = m.top;
        else if (near(r.bottom, m.bottom))
            top = m.bottom - h;
    };
    const auto alignLeft = [&] {
        if (near(r.left, m.left))
            left = m.left;
        else if (near(r.right, m.right))
            left = m.right - w;
    };
    switch (side) {
    case DockSide::Right:
        left = m.right - 1;
        alignTop();
        break;
    case DockSide::Below:
        top = m.bottom - 1;
        alignLeft();
        break;
    case DockSide::Left:
        // For a main window starting at 400 and a panel 300 wide, left becomes 101 and the right
        // edge 401, one pixel inside.
        left = m.left - w + 1;
        alignTop();
        break;
    case DockSide::Above:
        top = m.top - h + 1;
        alignLeft();
        break;
    case DockSide::None:
        break;
    }
    return withOrigin(r, left, top);
}

// The dock side's own edge set again one pixel over the main window.
Rect dockEdge(const Rect& r, const Rect& m, DockSide side)
{
    switch (side) {
    case DockSide::Right:
        return withOrigin(r, m.right - 1, r.top);
    case DockSide::Below:
        return withOrigin(r, r.left, m.bottom - 1);
    case DockSide::Left:
        return withOrigin(r, m.left - r.width() + 1, r.top);
    case DockSide::Above:
        return withOrigin(r, r.left, m.top - r.height() + 1);
    case DockSide::None:
        break;
    }
    return r;
}

} // namespace

// With a margin of 12, radios 80 wide need 264 and the result stays 300; radios 100 wide need 324,
// which is used.
int searchPanelMinWidth(int radioWidth, int margin)
{
    return std::max(300, 3 * radioWidth + 2 * margin);
}

// The steps run in order, each on the rectangle the one before left. The main window's edges come
// last, so they override the screen limits and the screen snap where they disagree.
PanelPlace placeSearchPanel(const Rect& proposed, bool sizeChanges, const PanelDock& dock,
                            const PanelSurroundings& around)
{
    const int sw = around.screen.width;
    const int sh = around.screen.height;
    Rect r = proposed;
    // 1: the size limits (a move keeps the size it has)
    if (sizeChanges) {
        // The minimum is applied before the screen size, so on a screen smaller than the minimum
        // the screen wins. The top-left corner stays and the right and bottom edges move.
        const int w = std::min(std::max(r.width(), around.minWidth), sw);
        const int h = std::min(std::max(r.height(), kSearchPanelMinHeight), sh);
        r = {r.left, r.top, r.left + w, r.top + h};
    }
    // 2: the primary screen keeps a tenth of the panel in reach
    if (!around.multiscreen) {
        // On a screen 1024 wide a panel of 300 may have its left edge from -198 to 922, so 102
        // pixels stay visible on either side. The inner min keeps the lower bound from passing the
        // upper one, which std::clamp requires.
        const int left =
            std::clamp(r.left, std::min(sw / 10 - r.width(), sw - sw / 10), sw - sw / 10);
        // The top never goes above the screen, unlike the left edge, which may be negative.
        const int top = std::clamp(r.top, 0, std::max(0, sh - sh / 10));
        r = withOrigin(r, left, top);
    }
    // 3: the screen's edges, while free
    if (dock.side == DockSide::None) {
        int left = r.left;
        int top = r.top;
        if (near(r.left, 0))
            left = 0;
        else if (near(r.right, sw))
            left = sw - r.width();
        if (near(r.top, 0))
            top = 0;
        else if (near(r.bottom, sh))
            top = sh - r.height();
        r = withOrigin(r, left, top);
    }
    // 4: the main window's edges
    const Rect& m = around.mainInner;
    if (const MainSnap snap = mainSnapCase(r, m); snap.side != DockSide::None && snap.overlaps)
        r = snapToMain(r, m, snap.side);
    // 5: a new size docks afresh
    PanelDock next = dock;
    // A plain move skips this and returns the dock state it was given, offsets included, even if
    // step 4 shifted the rectangle.
    if (sizeChanges) {
        next = {};
        if (const MainSnap snap = mainSnapCase(r, m);
            snap.side != DockSide::None && snap.overlaps) {
            r = dockEdge(r, m, snap.side);
            // Offsets are taken after the edge is set, because dockedPanelRect rebuilds the
            // position from them alone. A main window from 100 to 500 with the panel docked right
            // stores dx 399.
            next = {snap.side, r.left - m.left, r.top - m.top};
        }
    }
    return {r, next};
}

// Keeps the panel's size and the stored offsets: with dx 399, a main window whose inner left moves
// from 100 to 150 takes the panel's left from 499 to 549.
Rect dockedPanelRect(const Rect& current, const PanelDock& dock, const Rect& mainInner)
{
    if (dock.side == DockSide::None)
        return current;
    return withOrigin(current, mainInner.left + dock.dx, mainInner.top + dock.dy);
}

// A horizontal unit is a quarter of the average character width, a vertical one an eighth of the
// font height. Multiplying before dividing limits the rounding: width 6 and height 13 give an
// origin of 15, 16 and a size of 300 x 260.
Rect searchPanelTemplateRect(int averageCharWidth, int fontHeight)
{
    const auto x = [&](int units) { return units * averageCharWidth / 4; };
    const auto y = [&](int units) { return units * fontHeight / 8; };
    return {x(10), y(10), x(10) + x(200), y(10) + y(160)};
}

SearchPanelLayout searchPanelLayout(const SearchPanelMetrics& p)
{
    const int m = p.margin;
    const int w = p.width;
    const int h = p.height;
    SearchPanelLayout l;
    l.searchArea = {m + p.labelWidth, m + 6, w - m - 10 - p.minButtonWidth, m + 35};
    l.label = {m, m + 6, m + p.labelWidth, m + 34};
    const double rw = p.radioWidth;
    // Takes offsets from the panel's centre in radio widths. Neighbours pass the same number for
    // their shared edge, so truncation leaves neither gap nor overlap between them.
    const auto radio = [&](double from, double to) {
        return Rect{w / 2 + static_cast<int>(from * rw), m + 40, w / 2 + static_cast<int>(to * rw),
                    m + 60};
    };
    if (p.albumsShown) {
        // Three buttons centred as a group: a width of 400 and radios of 100 give 50 to 150, 150
        // to 250 and 250 to 350.
        for (int i = 0; i < 3; ++i)
            l.radios[i] = radio(i - 1.5, i - 0.5);
    } else {
        // Indexes 0 and 2 halve to 0 and 1, placing artists left of the centre and songs right of
        // it. Index 1 keeps its default rectangle, so the array positions mean the same in both
        // layouts.
        for (const int i : {0, 2})
            l.radios[i] = radio(i / 2 - 1, i / 2);
    }
    // A shown check box costs the list 30 more pixels; the list then ends 5 pixels above the box.
    l.resultsArea = {m, m + 60, w - m, h - m - (p.checkShown ? 60 : 30)};
    l.checkBox = {(w - p.checkWidth) / 2, h - m - 55, (w + p.checkWidth) / 2, h - m - 35};
    return l;
}

std::u16string searchRowText(const Artist& artist)
{
    return artist.name;
}

std::u16string searchRowText(const Album& album)
{
    const Artist* common = album.commonArtist();
    // The view points into the artist's name or the constant, both of which outlive the
    // concatenation below.
    const std::u16string_view artist =
        common && !common->name.empty() ? std::u16string_view(common->name) : kVariousArtists;
    return album.name + u" (" + std::u16string(artist) + u")";
}

std::u16string searchRowText(const Song& song)
{
    // A song without an artist gets an empty view and so falls into the title-only case.
    const std::u16string_view artist =
        song.artist ? std::u16string_view(song.artist->name) : std::u16string_view();
    if (artist.empty() || equalsCaseBlind(artist, kVariousArtists) ||
        equalsCaseBlind(artist, kMiscellaneous))
        return song.title;
    return song.title + u" (" + std::u16string(artist) + u")";
}

namespace {

// The kinds whose results are artists or albums, which have profiles to mark.
bool isRecordKind(SearchKind kind)
{
    return kind == SearchKind::Artists || kind == SearchKind::Albums;
}

} // namespace

// ---- the model ----

void SearchPanelModel::setResults(const SearchResults& results)
{
    std::lock_guard lock(mutex_);
    // An artist context takes precedence over an album one. Only the address is kept, for
    // comparing and for fillMeasure.
    const void* context = results.contextArtist ? static_cast<const void*>(results.contextArtist)
                                                : static_cast<const void*>(results.contextAlbum);
    // Marks carry no type of their own, so a new kind must drop them even when the context is the
    // same; otherwise textOf and fillMeasure would cast them to the wrong class. Fresh results for
    // the same context and kind keep them.
    if (context != context_ || results.kind != results_.kind) {
        more_.clear();
        less_.clear();
    }
    context_ = context;
    results_ = results;
}

// The kind already held decides which list is taken; the kind inside the argument is not looked
// at. With songs or another kind held, nothing changes.
void SearchPanelModel::setResultsForCurrentKind(const SearchResults& results)
{
    std::lock_guard lock(mutex_);
    if (results_.kind == SearchKind::Artists)
        results_.artists = results.artists;
    else if (results_.kind == SearchKind::Albums)
        results_.albums = results.albums;
}

// Marks are only added while there is a context, so losing the context in setResults also leaves
// both lists empty.
void SearchPanelModel::clear(SearchKind kind)
{
    SearchResults none;
    none.kind = kind;
    setResults(none);
}

SearchKind SearchPanelModel::kind() const
{
    std::lock_guard lock(mutex_);
    return results_.kind;
}

// The caller must hold the mutex, and keep it for as long as it uses the count as an index limit.
int SearchPanelModel::rowCountLocked() const
{
    switch (results_.kind) {
    case SearchKind::Artists:
        return static_cast<int>(results_.artists.size());
    case SearchKind::Albums:
        return static_cast<int>(results_.albums.size());
    case SearchKind::Songs:
        return static_cast<int>(results_.songs.size());
    default:
        return 0;
    }
}

int SearchPanelModel::rowCount() const
{
    std::lock_guard lock(mutex_);
    return rowCountLocked();
}

// Null for a row out of range. The caller must hold the mutex, and the pointer has to be read as
// the type that belongs to the current kind.
const void* SearchPanelModel::recordAt(int row) const
{
    if (row < 0 || row >= rowCountLocked())
        return nullptr;
    const auto at = static_cast<size_t>(row);
    switch (results_.kind) {
    case SearchKind::Artists:
        return results_.artists[at];
    case SearchKind::Albums:
        return results_.albums[at];
    // Only songs arrive here: any other kind counts zero rows and has already returned null.
    default:
        return results_.songs[at];
    }
}

// Needs a non-null record of the current kind, which rows and marks both satisfy, since a change
// of kind empties the marks.
std::u16string SearchPanelModel::textOf(const void* record) const
{
    switch (results_.kind) {
    case SearchKind::Artists:
        return searchRowText(*static_cast<const Artist*>(record));
    case SearchKind::Albums:
        return searchRowText(*static_cast<const Album*>(record));
    case SearchKind::Songs:
        return searchRowText(*static_cast<const Song*>(record));
    default:
        return u"-- empty --";
    }
}

std::u16string SearchPanelModel::rowText(int row) const
{
    std::lock_guard lock(mutex_);
    const void* record = recordAt(row);
    return record ? textOf(record) : std::u16string();
}

// One lock spans the count and all the texts, so a removal on another thread cannot shift rows
// halfway.
std::vector<std::u16string> SearchPanelModel::rowTexts() const
{
    std::lock_guard lock(mutex_);
    std::vector<std::u16string> texts;
    const int rows = rowCountLocked();
    texts.reserve(static_cast<size_t>(rows));
    for (int row = 0; row < rows; ++row)
        texts.push_back(textOf(recordAt(row)));
    return texts;
}

bool SearchPanelModel::hasContext() const
{
    std::lock_guard lock(mutex_);
    return context_ != nullptr;
}

SearchResults SearchPanelModel::resultsAt(const std::vector<int>& rows) const
{
    std::lock_guard lock(mutex_);
    SearchResults picked;
    picked.kind = results_.kind;
    for (const int row : rows) {
        // Rows the widget still shows after a removal may lie past the end; they are skipped, so
        // the result can be shorter than the request. A row given twice is returned twice.
        if (row < 0 || row >= rowCountLocked())
            continue;
        const auto at = static_cast<size_t>(row);
        if (results_.kind == SearchKind::Artists)
            picked.artists.push_back(results_.artists[at]);
        else if (results_.kind == SearchKind::Albums)
            picked.albums.push_back(results_.albums[at]);
        else if (results_.kind == SearchKind::Songs)
            picked.songs.push_back(results_.songs[at]);
    }
    return picked;
}

bool SearchPanelModel::canMarkMore(int row) const
{
    std::lock_guard lock(mutex_);
    const void* record = recordAt(row);
    return record && std::find(more_.begin(), more_.end(), record) == more_.end();
}

// Does nothing without a context, for a song row, or for a record already in the list, so no
// record is targeted twice.
void SearchPanelModel::markMore(int row)
{
    std::lock_guard lock(mutex_);
    const void* record = recordAt(row);
    if (record && context_ && isRecordKind(results_.kind) &&
        std::find(more_.begin(), more_.end(), record) == more_.end())
        more_.push_back(record);
}

// Applies the same conditions as markMore. Marking a record again leaves one entry at its first
// position.
void SearchPanelModel::markLess(int row)
{
    std::lock_guard lock(mutex_);
    const void* record = recordAt(row);
    if (!record || !context_ || !isRecordKind(results_.kind))
        return;
    std::erase(more_, record);
    if (std::find(less_.begin(), less_.end(), record) == less_.end())
        less_.push_back(record);
}

// Appends to the measure's lists without emptying them, so the caller decides what they hold
// beforehand. The context is read as the results kind's type, so artist results need an artist
// context and album results an album one.
void SearchPanelModel::fillMeasure(NearestProfileMeasure& measure) const
{
    std::lock_guard lock(mutex_);
    const auto profile = [&](const void* record) -> const Profile* {
        if (!record)
            return nullptr;
        if (results_.kind == SearchKind::Artists)
            return static_cast<const Artist*>(record)->currentProfile();
        if (results_.kind == SearchKind::Albums)
            return static_cast<const Album*>(record)->profile();
        return nullptr;
    };
    const auto add = [&](std::vector<const Profile*>& list, const void* record) {
        if (const Profile* p = profile(record))
            list.push_back(p);
    };
    add(measure.targets, context_);
    for (const void* record : more_)
        add(measure.targets, record);
    for (const void* record : less_)
        add(measure.avoided, record);
}

std::vector<std::u16string> SearchPanelModel::markTexts(bool more) const
{
    std::lock_guard lock(mutex_);
    std::vector<std::u16string> texts;
    for (const void* record : more ? more_ : less_)
        texts.push_back(textOf(record));
    return texts;
}

// Songs are never marked and never the context, so only the result list needs searching.
bool SearchPanelModel::remove(const Song* song)
{
    std::lock_guard lock(mutex_);
    return std::erase(results_.songs, song) > 0;
}

bool SearchPanelModel::remove(const Artist* artist)
{
    std::lock_guard lock(mutex_);
    // Without its context the whole panel content loses its basis, so results and marks go too and
    // only the kind stays. clear locks the mutex again through setResults, which is why the mutex
    // is recursive.
    if (context_ == artist) {
        clear(results_.kind);
        return true;
    }
    // Adding the two counts makes both erasures run; a short-circuiting test could leave the
    // pointer in the second list.
    const bool marked = std::erase(more_, artist) + std::erase(less_, artist) > 0;
    // The erasure stands before the mark flag so that it runs even when a mark was already
    // removed.
    return std::erase(results_.artists, artist) > 0 || marked;
}

bool SearchPanelModel::remove(const Album* album)
{
    std::lock_guard lock(mutex_);
    if (context_ == album) {
        clear(results_.kind);
        return true;
    }
    const bool marked = std::erase(more_, album) + std::erase(less_, album) > 0;
    return std::erase(results_.albums, album) > 0 || marked;
}

std::array<int, 2> dockedPanelPosition(const DockedPanel& panel, int windowX, int windowY)
{
    return {windowX + panel.offsetX, windowY + panel.offsetY};
}

// Only the offset across the docked side changes: a panel docked right of a client area growing
// from 640 to 800 gets x offset 800 and keeps its y offset. A free panel comes back unchanged.
DockedPanel redockPanel(const DockedPanel& panel, int clientWidth, int clientHeight)
{
    DockedPanel moved = panel;
    if (panel.dock == 1)
        moved.offsetX = clientWidth;
    else if (panel.dock == 2)
        moved.offsetY = clientHeight;
    return moved;
}

} // namespace sonavix
