// The options dialog's pure rules: pages, number fields, maps, column lists, watch folders
// and geometry.
#include "controller/CommandLine.h"
#include "dialogs/models/OptionsModel.h"
#include "library/SongField.h"
#include "library/text/LocalizedText.h"
#include "players/OtherPrograms.h"

#include <algorithm>

namespace sonavix {

namespace {

// Returns an owned string, so a caption stays usable after the LocalizedText temporary is gone.
std::u16string text(int id)
{
    return LocalizedText(id).text();
}

// Indexed by page - kPageCrateful, so the entries must stand in the order of OptionsPage: 40023
// belongs to page 27 and 40028 to page 35. A page added to the enum needs its caption id at the
// same position.
constexpr std::array<int, 9> kPageCaptionIds{40023, 40399, 40025, 40026, 40027,
                                             40400, 40999, 40507, 40028};

} // namespace

// With Crateful off, 27 becomes 29, and so do 26 and 36. Page 35 passes unchanged even while the
// chooser leaves Watch Folders out, because the watcher's state is not a parameter here.
int normaliseOptionsPage(int page, bool cratefulEnabled)
{
    if (page < kPageCrateful || page > kPageWatchFolders ||
        (page == kPageCrateful && !cratefulEnabled))
        return kPageMix;
    return page;
}

std::vector<int> optionsChooserPages(bool folderWatcherEnabled)
{
    std::vector<int> pages;
    // Crateful is listed whether or not it is enabled. The one conditional page comes last, so
    // leaving it out does not shift the positions of the others.
    for (int page = kPageCrateful; page <= kPageWatchFolders; ++page)
        if (page != kPageWatchFolders || folderWatcherEnabled)
            pages.push_back(page);
    return pages;
}

std::u16string optionsPageCaption(int page)
{
    // The range check also guards the table index below; a page outside it gets an empty caption.
    if (page < kPageCrateful || page > kPageWatchFolders)
        return {};
    return text(kPageCaptionIds[static_cast<size_t>(page - kPageCrateful)]);
}

int leadingInteger(std::u16string_view field)
{
    return readOptionInteger(field.substr(0, 63));
}

// An empty field, one without a number and a typed 0 all read as 0 and give none. Because the
// reading saturates instead of wrapping, a very long number stays above 65535 and is refused too.
std::optional<int> parsePortField(std::u16string_view field)
{
    const int port = leadingInteger(field);
    if (port < 1 || port > 65535)
        return std::nullopt;
    return port;
}

std::u16string proxyHostOfField(std::u16string_view field)
{
    std::u16string host(field.substr(0, 63));
    if (host.starts_with(u"http://"))
        host.erase(0, 7);
    return host;
}

// Not an exact inverse of priorityOfItem: -2 shows as item 1, and item 1 reads back as -1, so a
// stored -2 turns into -1 once it has gone through the box.
int priorityItem(int priority)
{
    switch (priority) {
    case -15:
        return 0;
    case -2:
    case -1:
        return 1;
    case 0:
        return 2;
    default:
        return -1;
    }
}

int priorityOfItem(int item)
{
    constexpr std::array<int, 3> kPriorities{-15, -1, 0};
    // at() throws std::out_of_range for an item outside 0..2, and the cast turns -1 into a huge
    // index. A combo with nothing chosen must therefore be handled before this call.
    return kPriorities.at(static_cast<size_t>(item));
}

int shuffleRadioOfMode(int mode)
{
    // The position in the table is the radio: mode 2 gives radio 1 and mode 1 gives radio 2.
    const auto found = std::find(kShuffleRadioModes.begin(), kShuffleRadioModes.end(), mode);
    return found == kShuffleRadioModes.end() ? -1
                                             : static_cast<int>(found - kShuffleRadioModes.begin());
}

std::vector<int> offeredPlayers(const std::array<bool, 12>& installed)
{
    std::vector<int> slots;
    for (const int slot : kPlayerPageOrder)
        if (installed[static_cast<size_t>(slot)])
            slots.push_back(slot);
    // Added unconditionally, so the list has at least this entry even when no player is installed.
    slots.push_back(-1);
    return slots;
}

std::vector<size_t> offeredDesktopPlayers(size_t found, int chosen, int room)
{
    std::vector<size_t> offered;
    // A room of zero or less offers nothing, since the size is compared as a signed number.
    for (size_t i = 0; i < found && static_cast<int>(offered.size()) < room; ++i)
        offered.push_back(i);
    // With five found, room for three and 4 chosen, {0, 1, 2} becomes {0, 1, 4}. The sign is
    // tested before the cast so that -1 cannot pass as a large index, and the empty test protects
    // back(), so without room even the chosen program is left out.
    if (chosen >= 0 && static_cast<size_t>(chosen) < found && !offered.empty() &&
        std::find(offered.begin(), offered.end(), static_cast<size_t>(chosen)) == offered.end())
        offered.back() = static_cast<size_t>(chosen);
    return offered;
}

std::u16string playerCaption(int slot)
{
    // Covers the -1 that offeredPlayers appends, and keeps any other stray slot from indexing the
    // table.
    if (slot < 0 || slot >= kPlayerSlotCount)
        return text(40219);
    return std::u16string(playerSlots()[static_cast<size_t>(slot)].name);
}

// Columns.

bool isOfferedColumn(int kind, bool artistTypeEnabled)
{
    // A kind without a row in the field table gives null and counts as not offered, so stored
    // kinds can be passed in unchecked.
    const SongFieldRow* row = songFieldRow(kind);
    if (!row || !row->offeredAsColumn)
        return false;
    return row->field != SongField::ArtistType || artistTypeEnabled;
}

std::u16string columnCaption(int kind)
{
    return text(songFieldCaptionId(kind));
}

// Starts with every offered column in the available list, then moves the shown ones across one by
// one, so a column is in exactly one of the two lists. The selected list takes the order of
// shownKinds, and it is empty when none of those is offered.
void ColumnLists::build(const std::vector<int>& shownKinds, bool artistTypeEnabled)
{
    available_.clear();
    selected_.clear();
    for (int kind = 0; kind < kSongFieldCount; ++kind)
        if (isOfferedColumn(kind, artistTypeEnabled))
            available_.push_back({columnCaption(kind), kind});
    for (const int kind : shownKinds) {
        const auto found = std::find_if(available_.begin(), available_.end(),
                                        [&](const ColumnChoice& c) { return c.kind == kind; });
        // Skips a kind that is not offered and also a repeated one, whose entry was erased at its
        // first occurrence.
        if (found == available_.end())
            continue;
        selected_.push_back(*found);
        available_.erase(found);
    }
    // Sorted only after the shown columns are gone; remove() relies on this order for its binary
    // search. Being stable, the sort leaves equal captions in order of kind.
    std::stable_sort(
        available_.begin(), available_.end(),
        [](const ColumnChoice& a, const ColumnChoice& b) { return a.caption < b.caption; });
    // Selections are plain indexes, so the old ones would point at unrelated items after a
    // rebuild.
    availableSelection_ = -1;
    selectedSelection_ = -1;
}

void ColumnLists::selectAvailable(int index)
{
    // An index outside the list clears this list's selection but leaves the other list's alone.
    // Only a valid pick clears the other one, which keeps at most one of the two set.
    availableSelection_ = index >= 0 && static_cast<size_t>(index) < available_.size() ? index : -1;
    if (availableSelection_ >= 0)
        selectedSelection_ = -1;
}

void ColumnLists::selectSelected(int index)
{
    selectedSelection_ = index >= 0 && static_cast<size_t>(index) < selected_.size() ? index : -1;
    if (selectedSelection_ >= 0)
        availableSelection_ = -1;
}

bool ColumnLists::canAdd() const
{
    return availableSelection_ >= 0;
}

bool ColumnLists::canRemove() const
{
    // Needs two columns, so the last one cannot be taken away.
    return selectedSelection_ >= 0 && selected_.size() >= 2;
}

bool ColumnLists::canMoveUp() const
{
    return selectedSelection_ > 0;
}

bool ColumnLists::canMoveDown() const
{
    return selectedSelection_ >= 0 &&
           static_cast<size_t>(selectedSelection_) + 1 < selected_.size();
}

void ColumnLists::add()
{
    if (!canAdd())
        return;
    const auto index = static_cast<size_t>(availableSelection_);
    // Copied across before the erase, which would destroy the entry. Erasing one item leaves the
    // rest sorted.
    selected_.push_back(available_[index]);
    available_.erase(available_.begin() + static_cast<std::ptrdiff_t>(index));
    availableSelection_ = -1;
    // The added column is selected at the end of its new list, so it can be moved up or removed at
    // once.
    selectedSelection_ = static_cast<int>(selected_.size()) - 1;
}

void ColumnLists::remove()
{
    if (!canRemove())
        return;
    const auto index = static_cast<size_t>(selectedSelection_);
    // A copy, not a reference, because the erase shifts the later items into this place.
    const ColumnChoice choice = selected_[index];
    selected_.erase(selected_.begin() + static_cast<std::ptrdiff_t>(index));
    // Finds the first caption not less than the returning one, which keeps the list sorted without
    // a new sort. The comparison must be the same as in build(), or the search would run on a list
    // that is not ordered by it.
    const auto place = std::lower_bound(
        available_.begin(), available_.end(), choice,
        [](const ColumnChoice& a, const ColumnChoice& b) { return a.caption < b.caption; });
    availableSelection_ = static_cast<int>(available_.insert(place, choice) - available_.begin());
    selectedSelection_ = -1;
}

void ColumnLists::moveUp()
{
    if (!canMoveUp())
        return;
    const auto i = static_cast<size_t>(selectedSelection_);
    std::swap(selected_[i - 1], selected_[i]);
    // The selection follows the moved column, so repeated presses carry the same one further up.
    --selectedSelection_;
}

void ColumnLists::moveDown()
{
    if (!canMoveDown())
        return;
    const auto i = static_cast<size_t>(selectedSelection_);
    std::swap(selected_[i], selected_[i + 1]);
    ++selectedSelection_;
}

std::vector<int> ColumnLists::selectedKinds() const
{
    // The order of the list is kept, so changedFrom() reports a pure reordering as a change too.
    std::vector<int> kinds;
    for (const ColumnChoice& choice : selected_)
        kinds.push_back(choice.kind);
    return kinds;
}

WatchDifference watchDifference(const std::vector<MusicFolder>& library,
                                const std::vector<MusicFolder>& working)
{
    // Folders are matched by exact path, so a path that differs only in letter case counts as
    // another folder. The pointer refers into the list passed in and is null when the path is
    // absent.
    auto find = [](const std::vector<MusicFolder>& list, const std::u16string& path) {
        const auto found = std::find_if(list.begin(), list.end(),
                                        [&](const MusicFolder& f) { return f.path == path; });
        return found == list.end() ? nullptr : &*found;
    };
    WatchDifference difference;
    for (const MusicFolder& old : library) {
        const MusicFolder* now = find(working, old.path);
        // A folder dropped from the working list gets a stop even if it was not monitored. One
        // that stays gets a stop only when its monitoring was switched off.
        if (!now || (old.monitor && !now->monitor))
            difference.stop.push_back(old.path);
        // Set only for a folder present in both lists; adding or removing a folder does not set
        // it.
        if (now && (now->scan != old.scan || now->monitor != old.monitor))
            difference.changed = true;
    }
    for (const MusicFolder& now : working) {
        const MusicFolder* old = find(library, now.path);
        // Starts new monitored folders and those whose monitoring was just switched on; a folder
        // monitored before and after appears in neither list.
        if (now.monitor && (!old || !old->monitor))
            difference.start.push_back(now.path);
    }
    return difference;
}

// Geometry.

OptionsWidths measureOptions(const OptionsMeasure& dialogFont, const OptionsMeasure& buttonFont,
                             const OptionsMetrics& metrics, int threadLimit)
{
    // The members' defaults serve as minimum widths: the page list starts at 150 and the combo at
    // 100, and the loops only widen them.
    OptionsWidths w;
    for (int page = kPageCrateful; page <= kPageWatchFolders; ++page)
        w.pageList =
            std::max(w.pageList, dialogFont(optionsPageCaption(page)) + metrics.editWidth + 10);
    w.generalLabel = std::max(100, dialogFont(text(40196)) + 5);
    // The second label counts only when more than one thread is possible.
    if (threadLimit > 1)
        w.generalLabel = std::max(w.generalLabel, dialogFont(text(40200)) + 5);
    for (const int id : {40197, 40198, 40199})
        w.combo = std::max(w.combo, dialogFont(text(id)) + 5);
    w.duplicates = dialogFont(text(40207)) + 30;
    w.scanColumn = dialogFont(text(40397)) + 10;
    w.monitorColumn = dialogFont(text(40398)) + 10;
    w.servicesLabel = std::max(dialogFont(text(40502)), dialogFont(text(46151))) + 10;
    w.connect = dialogFont(text(40195)) + 40;
    for (const int id : {40402, 40403, 40440, 40446, 40506})
        w.generalCheck = std::max(w.generalCheck, dialogFont(text(id)));
    // In button index order from FirstOptionsButton, so the options buttons and these ids must
    // stay matched one to one.
    constexpr std::array<int, 14> kCaptions{40013, 40014, 40029, 40030, 40031, 40032, 40033,
                                            40034, 40035, 40036, 40037, 40500, 40560, 40561};
    for (int index = FirstOptionsButton; index <= LastOptionsButton; ++index)
        w.button[static_cast<size_t>(index)] = std::max(
            metrics.minButtonWidth,
            buttonFont(text(kCaptions[static_cast<size_t>(index - FirstOptionsButton)])) + 12);
    // Start and Stop share one button: it is as wide as the wider caption.
    w.button[OptionsServerButton] =
        std::max(w.button[OptionsServerButton], buttonFont(text(40501)) + 12);
    // The four column buttons are stacked and share the widest one's width, so this must come
    // after the loop that measures them.
    w.columnButton = metrics.minButtonWidth;
    for (int index = OptionsAddColumnButton; index <= OptionsColumnDownButton; ++index)
        w.columnButton = std::max(w.columnButton, w.button[static_cast<size_t>(index)]);
    return w;
}

int optionsDialogWidth(const OptionsWidths& w, int m)
{
    // The widest of three demands wins. With margin 12, page list 150, label and combo 100, check
    // 200, duplicates 120 and a button of 80 they are 464, 584 and 534, so the dialog is 584 wide.
    // The duplicates text counts twice because its button is centred: the same room is needed on
    // both sides for the text to fit on the left.
    return std::max(
        {w.generalCheck + 2 * m + w.pageList + 90,
         w.combo + 2 * m + 2 * w.generalLabel + w.pageList + 110,
         w.button[OptionsResetDuplicatesButton] + 2 * m + 2 * w.duplicates + w.pageList + 40});
}

OptionsGeometry optionsGeometry(const OptionsMetrics& metrics, const OptionsWidths& widths)
{
    OptionsGeometry g;
    g.metrics = metrics;
    g.widths = widths;
    g.width = optionsDialogWidth(widths, metrics.margin);
    return g;
}

Rect OptionsGeometry::pageList() const
{
    const int m = metrics.margin;
    // The bottom edge is the top of the OK and Cancel row, and page() starts at this rectangle's
    // right edge.
    return {m, m + 5, m + widths.pageList, kHeight - m - 30};
}

Rect OptionsGeometry::page() const
{
    const int m = metrics.margin;
    return {m + widths.pageList, m + 5, width - m, kHeight - m - 30};
}

// Row 0 lies 30 below the page's top and row n 30 above its bottom, so n divisions give n + 1
// rows. With margin 12 the page spans 17 to 358 and u is 281, which puts row 1 of 9 at 47 + 31 =
// 78. n must not be 0.
int OptionsGeometry::rowCentre(int k, int n) const
{
    const Rect p = page();
    const int u = p.bottom - p.top - 60;
    return p.top + 30 + u * k / n;
}

Rect OptionsGeometry::textBand(int k, int n, int left, int right) const
{
    const int centre = rowCentre(k, n);
    return {left, centre - metrics.textHeight / 2 - 2, right, centre + metrics.textHeight / 2 + 2};
}

Rect OptionsGeometry::editBand(int k, int n, int left, int right) const
{
    const int centre = rowCentre(k, n);
    // Taller than a text band by the edit box's insets: with the default metrics half is (13 + 10)
    // / 2 + 2 = 13, so the band is 26 high against 16 for text.
    const int half = (metrics.textHeight + metrics.editHeight) / 2 + 2;
    return {left, centre - half, right, centre + half};
}

std::optional<Rect> OptionsGeometry::button(int index) const
{
    // Must precede the lookup of bw, which uses the index unchecked.
    if (index < FirstOptionsButton || index > LastOptionsButton)
        return std::nullopt;
    const Rect p = page();
    const int m = metrics.margin;
    const int bw = widths.button[static_cast<size_t>(index)];
    const int mid = (p.left + p.right) / 2;
    const int u = p.bottom - p.top - 60;
    switch (index) {
    case OptionsOkButton:
        return Rect{width / 2 - bw, kHeight - m - 30, width / 2, kHeight - m};
    case OptionsCancelButton:
        return Rect{width / 2, kHeight - m - 30, width / 2 + bw, kHeight - m};
    case OptionsDefaultsButton:
        return Rect{mid - bw / 2, p.bottom - 45, mid - bw / 2 + bw, p.bottom - 15};
    case OptionsAddColumnButton:
    case OptionsRemoveColumnButton:
    case OptionsColumnUpButton:
    case OptionsColumnDownButton: {
        const int b = widths.columnButton;
        const int centre = (p.top + p.bottom) / 2;
        // The tops lie at -60, -30, 0 and +30 from the centre, which needs the four column buttons
        // to have consecutive indexes.
        const int top = centre - 60 + 30 * (index - OptionsAddColumnButton);
        return Rect{mid - b / 2, top, mid - b / 2 + b, top + 30};
    }
    case OptionsResetDuplicatesButton: {
        // Puts the button's middle on rowCentre(7, 8), level with the duplicates text beside it.
        const int top = p.top + u * 7 / 8 + 15;
        return Rect{mid - bw / 2, top, mid - bw / 2 + bw, top + 30};
    }
    case OptionsAddFolderButton:
    case OptionsRemoveFolderButton:
    case OptionsScanNowButton: {
        const int row = widths.button[OptionsAddFolderButton] +
                        widths.button[OptionsRemoveFolderButton] +
                        widths.button[OptionsScanNowButton];
        int left = mid - row / 2;
        // Adds the widths of the buttons before this one. With widths 80, 90 and 100 the row is
        // 270 wide and the third button runs from mid - 135 + 170 = mid + 35 to mid + 135.
        for (int i = OptionsAddFolderButton; i < index; ++i)
            left += widths.button[static_cast<size_t>(i)];
        return Rect{left, p.bottom - 45, left + bw, p.bottom - 15};
    }
    case OptionsServerButton:
    case OptionsShowServicesButton: {
        const int pair =
            widths.button[OptionsServerButton] + widths.button[OptionsShowServicesButton];
        const int left =
            mid - pair / 2 +
            (index == OptionsShowServicesButton ? widths.button[OptionsServerButton] : 0);
        return Rect{left, p.bottom - 75, left + bw, p.bottom - 45};
    }
    default: // OptionsTestConnectionButton
        // Begins where the kIdConnect box ends and is centred on the same row, 30 below the page's
        // top.
        return Rect{p.left + widths.connect + 20, p.top + 15, p.left + widths.connect + 20 + bw,
                    p.top + 45};
    }
}

} // namespace sonavix

namespace sonavix {

Rect OptionsGeometry::availableList() const
{
    const Rect p = page();
    // The right edge stops 10 short of the centred column buttons; selectedList() mirrors this on
    // the other side.
    return {p.left + 10, p.top + metrics.textHeight + 5,
            (p.left + p.right - widths.columnButton - 20) / 2, p.bottom - 10};
}

Rect OptionsGeometry::selectedList() const
{
    const Rect p = page();
    return {(p.left + p.right + widths.columnButton + 20) / 2, p.top + metrics.textHeight + 5,
            p.right - 10, p.bottom - 10};
}

Rect OptionsGeometry::folderList() const
{
    const Rect p = page();
    // The lowest 105 pixels hold the two check boxes, 30 each, and the button row below them.
    return {p.left + 10, p.top + metrics.textHeight + 5, p.right - 10, p.bottom - 105};
}

Rect OptionsGeometry::playerRadio(int n) const
{
    const Rect p = page();
    const int wp = p.right - p.left;
    const int column = n / 10;
    // Radios 0..9 fill the left half and 10..19 the right. For column 0 the last term is -wp / 2,
    // which pulls the right edge back to the middle; an n of 20 or more would run past the page.
    return textBand(n % 10, 10, p.left + 20 + wp * column / 2,
                    p.right - 20 + (column - 1) * wp / 2);
}

// Controls with a place of their own are handled by id in the switch, whose continue goes on to
// the next control. The rest reach the rules below it, where several are placed by counting, so
// their order in the vector decides their rows. A control that matches no rule keeps its old
// rectangle.
void layoutOptionControls(std::vector<OptionControl>& controls, const OptionsGeometry& g,
                          const OptionsMeasure& dialogFont)
{
    const Rect p = g.page();
    const int wp = p.right - p.left;
    const int u = p.bottom - p.top - 60;
    const int th = g.metrics.textHeight;
    const int a = g.widths.generalLabel;
    const int inner = wp - 40;
    const int mid = (p.left + p.right) / 2;
    auto line = [&](int centre, int left, int right) {
        return Rect{left, centre - th / 2, right, centre - th / 2 + th};
    };
    auto leftLabel = [&](const Rect& field, int from) {
        return Rect{from, field.top + 5, field.left, field.bottom - 5};
    };
    int player = 0, crateful = 0, general = 0;
    for (OptionControl& c : controls) {
        c.labelRect = {};
        switch (c.id) {
        case kIdTracks:
        case kIdMinutes:
        case kIdMegabytes: {
            // Relies on the three ids being consecutive: they take the first three quarters of the
            // row, and the size field takes the last.
            const int i = c.id - kIdTracks;
            c.rect =
                g.textBand(1, 9, p.left + 20 + inner * i / 4, p.left + 20 + inner * (i + 1) / 4);
            continue;
        }
        case kIdMixSize:
            c.rect = g.editBand(1, 9, p.left + 20 + inner * 3 / 4, p.right - 20);
            c.labelRect = line(p.top + 30, p.left, p.right);
            continue;
        case kIdStyle:
        case kIdVariety: {
            const int row = c.id == kIdStyle ? 3 : 5;
            c.rect = g.editBand(row, 7, p.left + a, p.right - g.metrics.margin - a);
            c.labelRect = line(g.rowCentre(row - 1, 7), p.left, p.right);
            continue;
        }
        case kIdRestrict: {
            const int w = dialogFont(c.caption) + 40;
            c.rect = g.textBand(6, 7, mid - w / 2, mid - w / 2 + w);
            continue;
        }
        case kIdPriority:
            c.rect = g.editBand(0, 8, p.left + a + 20, p.right - 20);
            c.labelRect = {c.rect.left - a, c.rect.top + 4, c.rect.left, c.rect.top + 4 + th};
            continue;
        case kIdThreads:
            c.rect = g.editBand(1, 8, p.left + a + 20, p.right - 20);
            c.labelRect = {c.rect.left - a, c.rect.top + 4, c.rect.left, c.rect.top + 4 + th};
            continue;
        case kIdDuplicates:
            // The index is a constant within the dialog's range, so the optional holds a value.
            // The text ends where the button begins.
            c.rect = g.textBand(7, 8, p.left + 20, g.button(OptionsResetDuplicatesButton)->left);
            continue;
        case kIdConnect:
            c.rect = g.textBand(0, 7, p.left + 20, p.left + 20 + g.widths.connect);
            continue;
        case kIdProxy:
            c.rect = g.editBand(1, 7, p.left + 20, (p.left + p.right - 20) / 2);
            continue;
        case kIdAuth:
            c.rect = g.textBand(3, 7, p.left + 20, (p.left + p.right - 20) / 2);
            continue;
        case kIdHost:
            c.rect = g.editBand(2, 7, p.left + a + 20, p.left + inner * 3 / 4);
            c.labelRect = leftLabel(c.rect, c.rect.left - a);
            continue;
        case kIdPort:
            c.rect = g.editBand(2, 7, p.left + inner * 3 / 4 + a / 2, p.right - 20);
            // The label starts 20 right of the host field's edge, in the gap of a / 2 left between
            // the two fields.
            c.labelRect = leftLabel(c.rect, c.rect.left - a / 2 + 20);
            continue;
        case kIdUser:
        case kIdPassword:
            c.rect = g.editBand(c.id == kIdUser ? 4 : 5, 7, p.left + a + 20, p.right - 20);
            c.labelRect = leftLabel(c.rect, c.rect.left - a);
            continue;
        case kIdServicesPort:
            c.rect = g.editBand(0, 1, p.left + g.widths.servicesLabel + 20, p.right - 20);
            c.labelRect = leftLabel(c.rect, c.rect.left - g.widths.servicesLabel);
            continue;
        case kIdServicesKey: // under the service boxes, over Start and Show Services
            c.rect = g.editBand(13, 18, p.left + g.widths.servicesLabel + 20, p.right - 20);
            c.labelRect = leftLabel(c.rect, c.rect.left - g.widths.servicesLabel);
            continue;
        case kIdScanAtStartup:
            c.rect = {p.left + 20, p.bottom - 105, p.right - 20, p.bottom - 75};
            continue;
        case kIdMonitor:
            c.rect = {p.left + 20, p.bottom - 75, p.right - 20, p.bottom - 45};
            continue;
        case kIdCratefulUnavailable:
            c.rect = g.textBand(0, 10, p.left + 20, p.right - 20);
            continue;
        default:
            break;
        }
        if (c.id >= kIdRandom && c.id <= kIdJagged) {
            c.rect = g.textBand(c.id - kIdRandom, 10, p.left + 20, p.right - 20);
        } else if (c.page == kPagePlayers) {
            // Placed by order of appearance, not by slot, so the radios must be in the vector in
            // the order they are offered.
            c.rect = g.playerRadio(player++);
        } else if (c.page == kPageCrateful) {
            c.rect = g.textBand(crateful++, 10, p.left + 20, p.right - 20);
        } else if (c.page == kPageGeneral) {
            // Rows 0 and 1 belong to priority and threads and row 7 to the duplicates line, which
            // leaves rows 2..6: a sixth counted control would land on the duplicates row.
            c.rect = g.textBand(2 + general++, 8, p.left + 20, p.right - 20);
        } else if (c.page == kPageServices) {
            // Placed by service index, so a box keeps its row whatever its position in the vector.
            // With u = 281, index 0 spans 108 to 123 below the page's top.
            const int i = c.data;
            c.rect = {p.left + 20, p.top + u * (i + 3) / 9 + 15, mid - 20,
                      p.top + u * (i + 3) / 9 + 30};
        }
    }
}

} // namespace sonavix
