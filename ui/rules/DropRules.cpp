/*
 * Decides what a drag may do at each stage, from plain facts about the pointer and the drag,
 * without touching a widget. Entering yields flags that later moves and the final drop both read,
 * so where a drag entered shapes what it can do afterwards. Moving answers whether a drop would be
 * taken and which mark or highlight to show, and dropping turns the same facts into one action
 * with its target. Separate helpers work out the new row order and word the question for a dropped
 * picture.
 */
#include "ui/rules/DropRules.h"

#include "library/core/FileType.h"
#include "library/text/LocalizedText.h"
#include "platform/Text.h"
#include "platform/TextFormat.h"

#include <sys/stat.h>

namespace sonavix {

namespace {

const LocalizedText kSetPictureQuestion(46475);
const LocalizedText kSelectedSong(46476);
const LocalizedText kSelectedSongs(46477);
const LocalizedText kCurrentSelection(46478);
const LocalizedText kApplyToWholeList(46479);
const LocalizedText kApplyToSelection(46480);
const LocalizedText kMultipleAlbums(46481);
const LocalizedText kSong(40367);
const LocalizedText kSongs(40368);

enum class NameKind { Missing, Folder, File };

// Any failure of stat counts as missing, so a name that exists but cannot be reached is skipped
// too. Whatever is not a directory counts as a file.
NameKind probe(std::u16string_view name)
{
    struct stat info {};
    if (name.empty() || ::stat(wideToUtf8(name).c_str(), &info) != 0)
        return NameKind::Missing;
    return S_ISDIR(info.st_mode) ? NameKind::Folder : NameKind::File;
}

} // namespace

bool isDroppedSongName(std::u16string_view name)
{
    return isSongFile(name) || isPlaylistFile(name);
}

bool isDroppedPictureName(std::u16string_view name)
{
    for (std::string_view ending : {".jpg", ".jpeg", ".gif", ".png", ".bmp"}) {
        if (hasSuffix(name, ending))
            return true;
    }
    return false;
}

bool acceptsDroppedNames(const std::vector<std::u16string>& names, const DropAcceptance& rules)
{
    for (const std::u16string& name : names) {
        const NameKind kind = probe(name);
        if (kind == NameKind::Missing)
            continue;
        if (kind == NameKind::Folder || isDroppedSongName(name))
            return true;
        // The size counts skipped names as well: a missing file listed together with one picture
        // makes two names, and the picture is refused. The callback may be empty, which means no
        // songs.
        if (rules.pictureDrop && names.size() == 1 && isDroppedPictureName(name) &&
            rules.pictureHasSongs && rules.pictureHasSongs())
            return true;
    }
    return false;
}

DragEnterResult dragEnter(bool ownData, bool overSongList, bool treeShown, bool namesAcceptable)
{
    DragEnterResult result;
    // Our own drag is judged by place alone. Only one that enters over the song list gets
    // dropOverSongList, which dragOver and planDrop require for reordering; outside the list it is
    // accepted only if the tree is shown.
    if (ownData) {
        if (overSongList) {
            result.internalDrag = true;
            result.dropOverSongList = true;
            result.accept = true;
        } else if (treeShown) {
            result.internalDrag = true;
            result.accept = true;
        }
        return result;
    }
    result.accept = namesAcceptable;
    return result;
}

int insertionMarkRow(int hitRow, int rowCount, int y, int lastRowTop)
{
    if (hitRow >= 0)
        return hitRow;
    if (rowCount <= 0)
        return 0;
    // With 10 rows and the last one's top at 180, a miss at y 150 gives no mark, while a miss at
    // 230 gives 10, the place after the last row.
    if (y < lastRowTop)
        return -1;
    return rowCount;
}

bool isTreeDropTarget(const TreeNodeFacts& node, bool internalDrag, const void* dragSourceDevice)
{
    if (node.libraryNode) {
        if (node.hasFilter)
            return false;
        // Our own drag may go to any device but its source, including a node with a null device if
        // the source has one. A foreign drag needs a real device.
        return internalDrag ? node.device != dragSourceDevice : node.device != nullptr;
    }
    return !node.watchList && internalDrag;
}

DragOverResult dragOver(const DragFlags& flags, const DropPlace& place)
{
    DragOverResult result;
    // The current highlight is carried over first, since the reordering branch returns without
    // changing it.
    result.highlightedNode = flags.highlightedNode;
    result.highlightShown = flags.highlightShown;
    if (flags.dropOverSongList && place.overSongList) {
        // reordering: only the song list takes it, the line shows where the rows go
        result.copy = true;
        result.markRow = place.markRow;
        return result;
    }
    if (place.overTree) {
        if (!place.treeItemHit && flags.internalDrag) {
            result.copy = true; // a new playlist
            result.highlightShown = false;
            return result;
        }
        const int j = place.node;
        // A node cannot be dropped on itself. The node is remembered below even when it is no
        // target; only the highlight depends on that.
        const bool target = j >= 0 && j != flags.draggedNodeIndex && place.nodeIsTarget;
        result.copy = target;
        result.highlightedNode = j;
        result.highlightShown = target;
    } else {
        // a highlight left behind on the tree would promise a drop that is not coming
        result.highlightShown = false;
    }
    // A foreign drag is welcome everywhere except on a tree node that is no target. Over empty
    // tree space the node is -1, so the copy is allowed there.
    if (!flags.internalDrag && (!place.overTree || place.node < 0))
        result.copy = true;
    return result;
}

bool reorderRows(const std::vector<Song*>& rows, const std::vector<int>& selectedRows, int target,
                 std::vector<Song*>& order)
{
    const int count = static_cast<int>(rows.size());
    std::vector<uint8_t> selected(rows.size(), 0);
    size_t selectedCount = 0;
    for (int row : selectedRows) {
        // Rows outside the list and repeated rows are ignored, so no song can be lost or doubled.
        if (row >= 0 && row < count && !selected[static_cast<size_t>(row)]) {
            selected[static_cast<size_t>(row)] = 1;
            ++selectedCount;
        }
    }
    if (selectedCount == 0)
        return false;
    if (target < 0 || target > count)
        target = count;
    std::vector<Song*> result;
    result.reserve(rows.size());
    // target is a position in the old order. For A B C D E with B and D selected and target 3, the
    // three passes add A C, then B D, then E, giving A C B D E. The selected songs keep their list
    // order, whatever the order of selectedRows.
    for (int row = 0; row < target; ++row) {
        if (!selected[static_cast<size_t>(row)])
            result.push_back(rows[static_cast<size_t>(row)]);
    }
    for (int row = 0; row < count; ++row) {
        if (selected[static_cast<size_t>(row)])
            result.push_back(rows[static_cast<size_t>(row)]);
    }
    for (int row = target; row < count; ++row) {
        if (!selected[static_cast<size_t>(row)])
            result.push_back(rows[static_cast<size_t>(row)]);
    }
    // Moving B in front of C in A B C rebuilds the same list and counts as no move.
    if (result == rows)
        return false;
    order = std::move(result);
    return true;
}

DropPlan planDrop(const DropFacts& facts)
{
    DropPlan plan;
    const DropPlace& place = facts.place;
    if (facts.flags.dropOverSongList && place.overSongList) {
        plan.action = DropAction::Reorder;
        return plan;
    }
    // The shown library is the target unless a node other than the dragged one lies under the
    // pointer.
    plan.targetDevice = facts.shownDevice;
    if (!place.overSongList && place.overTree) {
        if (!place.treeItemHit && facts.flags.internalDrag) {
            plan.action = DropAction::AskNewPlaylist;
            return plan;
        }
        if (place.node >= 0 && place.node != facts.flags.draggedNodeIndex) {
            plan.targetDevice = facts.nodeDevice;
            if (facts.nodeIsPlaylist)
                plan.targetNode = place.node;
        }
    }
    // Tested after reordering and new playlists, but before any device is compared, so a picture
    // for songs wins over adding or publishing.
    if (facts.pictureOnSongs) {
        plan.action = DropAction::Picture;
        return plan;
    }
    // Equal devices mean the paths stay within one library. A foreign drag has a null source, so
    // dropping it on a device node publishes, while dropping it where the target device is null
    // adds the paths.
    if (plan.targetDevice == facts.dragSourceDevice) {
        plan.action = plan.targetNode >= 0 ? DropAction::AddToPlaylist : DropAction::AddPaths;
        plan.collect = place.overSongList;
    } else {
        plan.action = DropAction::Publish;
    }
    return plan;
}

PictureQuestion pictureQuestion(bool usedSelection, int songCount, int listCount, bool oneAlbum)
{
    PictureQuestion q;
    q.question = kSetPictureQuestion.text();
    if (!usedSelection)
        q.question += kCurrentSelection.text();
    else
        q.question += songCount == 1 ? kSelectedSong.text() : kSelectedSongs.text();
    if (songCount > 1)
        q.question += formatText(u" (%d %ls)", songCount, kSongs.text());
    if (!oneAlbum) {
        q.question += u'\n';
        q.question += kMultipleAlbums.text();
    }
    // Radios are offered only when the selection is a true part of the list: 1 of 12 songs gives
    // two, the selection first, while 12 of 12 gives none. The unit is chosen for each count, so 1
    // takes the singular.
    if (usedSelection && songCount < listCount) {
        const auto unit = [](int n) { return n == 1 ? kSong.text() : kSongs.text(); };
        q.radios.push_back(
            formatText(u"%ls (%d %ls)", kApplyToSelection.text(), songCount, unit(songCount)));
        q.radios.push_back(
            formatText(u"%ls (%d %ls)", kApplyToWholeList.text(), listCount, unit(listCount)));
    }
    return q;
}

} // namespace sonavix
