/*
 * Holds one filter's rules as editable rows, apart from the filter itself, until accept writes
 * them back. A session begins with openNew or open; both go through start, which works out the
 * fields and filter references on offer and copies the rules into rows. The setters change only
 * the rows and mark them as touched, so an untouched rule on a field that is not offered returns
 * exactly as stored. The accept step replaces the rules under the analysis lock, settles the name
 * and then passes the result on according to the mode.
 */
#include "dialogs/models/FilterEditorModel.h"

#include "controller/MusicClient.h"
#include "controller/SongList.h"
#include "controller/SourceTree.h"
#include "library/AnalysisLock.h"
#include "library/Library.h"
#include "library/SongField.h"
#include "library/core/DataOutput.h"
#include "library/core/NameRules.h"
#include "library/text/LocalizedText.h"
#include "library/text/StringTable.h"

#include <algorithm>

namespace sonavix {

namespace {

const LocalizedText kUntitledFilter(40177);
const LocalizedText kLibraryName(40304);
const LocalizedText kCustomTitle(46150);

// Id 0 means no text and gives an empty string without a lookup.
std::u16string text(int id)
{
    return id ? LocalizedText(id).text() : std::u16string();
}

int unitHintId(int field)
{
    const SongFieldRow* row = songFieldRow(field);
    return row ? row->unitHintId : 0;
}

} // namespace

std::u16string filterFieldCaption(int field)
{
    std::u16string caption = text(songFieldCaptionId(field));
    if (const int hint = unitHintId(field))
        caption += u" (" + text(hint) + u")";
    return caption;
}

std::u16string filterOperatorCaption(int field, int op)
{
    return text(FilterOperator::captionId(songFieldKind(field), op));
}

// The sort uses the bare caption without its unit hint, and fields with equal captions stay in
// field number order. Duplicates is left out whatever the arguments are.
std::vector<int> offeredFilterFields(bool artistTypeOffered, bool filterReferenceOffered)
{
    std::vector<int> fields;
    for (int f = 0; f < kSongFieldCount; ++f) {
        const auto field = static_cast<SongField>(f);
        if ((field == SongField::ArtistType && !artistTypeOffered) ||
            field == SongField::Duplicates ||
            (field == SongField::Filter && !filterReferenceOffered))
            continue;
        fields.push_back(f);
    }
    std::stable_sort(fields.begin(), fields.end(), [](int a, int b) {
        return text(songFieldCaptionId(a)) < text(songFieldCaptionId(b));
    });
    return fields;
}

// Tries the name itself, then the name with 2, 3 and so on, until neither the library's own
// caption nor another filter has it. Passing self lets a filter keep its own name: with "Rock"
// taken by another filter, a filter called "Rock 2" that is renamed to "Rock" gets "Rock 2" again.
std::u16string uniqueFilterName(const Library& library, std::u16string_view name,
                                const SongFilter* self)
{
    const std::u16string reserved = kLibraryName.text();
    const auto refused = [&](const std::u16string& candidate) {
        if (candidate == reserved)
            return true;
        for (size_t i = 0; i < library.filterCount(); ++i) {
            const SongFilter* other = library.filterAt(i);
            if (other != self && other->name == candidate)
                return true;
        }
        return false;
    };
    std::u16string candidate(fitToCacheField(name));
    for (int n = 2; refused(candidate); ++n) {
        const std::string number = " " + std::to_string(n);
        // The base name is shortened to leave room for the suffix, so the number survives in a
        // long name: " 2" reserves two bytes and " 10" three.
        candidate = std::u16string(fitToCacheField(name, kCacheFieldBytes - number.size())) +
                    std::u16string(number.begin(), number.end());
    }
    return candidate;
}

// The columns start at their default widths and only grow, so short translations never shrink
// them. Every field and operator is measured, offered or not, which keeps the widths the same
// whichever row is shown.
FilterEditorColumns measureFilterEditorColumns(const TextWidthOf& dialogFont,
                                               const TextWidthOf& buttonFont)
{
    FilterEditorColumns c;
    c.filterLabel = std::max(c.filterLabel, dialogFont(text(40173)) + 5);
    c.matchLabel = std::max(c.matchLabel, dialogFont(text(40174)) + 5);
    c.matchBox = std::max({c.matchBox, dialogFont(text(40171)) + 30, dialogFont(text(40172)) + 30});
    for (int f = 0; f < kSongFieldCount; ++f)
        c.field = std::max(c.field, dialogFont(filterFieldCaption(f)) + 50);
    for (const SongFieldKind kind :
         {SongFieldKind::Text, SongFieldKind::Number, SongFieldKind::Date,
          SongFieldKind::FilterReference, SongFieldKind::PresentOrMissing})
        for (int op = 0; op < FilterOperator::count(kind); ++op)
            c.op = std::max(c.op, dialogFont(text(FilterOperator::captionId(kind, op))) + 30);
    c.toGap = std::max(c.toGap, dialogFont(text(40176)) + 10);
    c.remove = std::max(c.remove, buttonFont(text(40036)) + 12);
    c.check = std::max(c.check, dialogFont(text(40513)) + 30);
    return c;
}

int filterEditorWidth(const FilterEditorColumns& c, int margin)
{
    // The first sum is a condition row with two value boxes, the second the line with the match
    // box and the check box; the wider one decides.
    return std::max(c.field + c.op + 2 * c.value + c.toGap + c.remove + 2 * margin + 2,
                    c.matchLabel + c.matchBox + c.check + margin + 40);
}

// Three rows with a margin of 10 and the name box need 90 + 20 + 100 + 40 = 250.
int filterEditorHeight(int rowCount, int margin, bool withName)
{
    return rowCount * 30 + 2 * margin + 100 + (withName ? 40 : 0);
}

FilterEditorModel::FilterEditorModel(MusicClient& client) : client_(client) {}

// The filter must not be null, since start dereferences it. It belongs to the editor until accept
// hands it to the library.
void FilterEditorModel::openNew(std::unique_ptr<SongFilter> filter)
{
    owned_ = std::move(filter);
    mode_ = FilterEditMode::New;
    start(*owned_);
}

// The filter stays the caller's and must outlive the editing, because only its address is kept.
// Any filter left from an earlier openNew is destroyed here.
void FilterEditorModel::open(SongFilter& filter, FilterEditMode mode)
{
    owned_.reset();
    mode_ = mode;
    start(filter);
}

void FilterEditorModel::start(SongFilter& filter)
{
    filter_ = &filter;
    listed_.clear();
    referable_.clear();
    // This must come before the offered fields are computed, because the filter reference field is
    // offered only when some filter can be named. The rows below in turn need the offered fields
    // to set keep.
    if (const Library* library = client_.shownLibrary())
        library->collectReferableFilters(filter, referable_);
    offered_ = offeredFilterFields(artistTypeOffered, !referable_.empty());
    name = filter.name;
    matchAll = filter.matchAll;
    showOnMixMenu = filter.showOnMixMenu;
    rows_.clear();
    for (const SongFilter::Rule& rule : filter.rules()) {
        Row row;
        row.field = fieldNumber(rule.field);
        row.op = rule.op;
        row.value = rule.value;
        row.value2 = rule.value2;
        // A rule on a field that is not offered could not be rebuilt from the user's choices, so
        // it is held back whole in stored.
        row.keep = !isOffered(fieldNumber(rule.field));
        row.stored = rule;
        rows_.push_back(std::move(row));
    }
    if (rows_.empty())
        rows_.push_back(emptyRow());
}

bool FilterEditorModel::isOffered(int field) const
{
    return std::find(offered_.begin(), offered_.end(), field) != offered_.end();
}

FilterEditorModel::Row FilterEditorModel::emptyRow() const
{
    return Row{};
}

// From here on accept builds the rule from the row's edited values instead of the stored rule. The
// caller must have checked the index.
void FilterEditorModel::touchRow(int row)
{
    rows_[static_cast<size_t>(row)].keep = false;
}

void FilterEditorModel::addCondition()
{
    if (canAdd())
        rows_.push_back(emptyRow());
}

// The last row may go too, which leaves no conditions; clearConditions instead leaves one fresh
// row.
void FilterEditorModel::removeCondition(int row)
{
    if (row >= 0 && row < rowCount())
        rows_.erase(rows_.begin() + row);
}

void FilterEditorModel::clearConditions()
{
    rows_.assign(1, emptyRow());
}

// Operator numbers count within a field's kind, so a new field starts again at operator 0, while
// the typed values stay. Choosing the same field again keeps the operator.
bool FilterEditorModel::setField(int row, int field)
{
    if (row < 0 || row >= rowCount() || !isOffered(field))
        return false;
    Row& r = rows_[static_cast<size_t>(row)];
    if (r.field != field || r.keep) {
        r.field = field;
        r.op = 0;
    }
    touchRow(row);
    return true;
}

// The upper bound depends on the row's current field, so the field has to be set before the
// operator.
bool FilterEditorModel::setOperator(int row, int op)
{
    if (row < 0 || row >= rowCount() || op < 0 ||
        op >= FilterOperator::count(songFieldKind(rows_[static_cast<size_t>(row)].field)))
        return false;
    rows_[static_cast<size_t>(row)].op = op;
    touchRow(row);
    return true;
}

void FilterEditorModel::setValue(int row, std::u16string value)
{
    if (row < 0 || row >= rowCount())
        return;
    rows_[static_cast<size_t>(row)].value = std::move(value);
    touchRow(row);
}

void FilterEditorModel::setValue2(int row, std::u16string value)
{
    if (row < 0 || row >= rowCount())
        return;
    rows_[static_cast<size_t>(row)].value2 = std::move(value);
    touchRow(row);
}

// Accepts only names collected by start, and checks the row's kind first, so a name cannot land in
// the value of a text or number row.
bool FilterEditorModel::setFilterName(int row, const std::u16string& filterName)
{
    if (!isFilterReferenceRow(row) ||
        std::find(referable_.begin(), referable_.end(), filterName) == referable_.end())
        return false;
    setValue(row, filterName);
    return true;
}

// For a present-or-missing field the operator is the whole test, so no value is ever needed. The
// row index is not checked here and must be valid.
bool FilterEditorModel::takesNoValue(int row) const
{
    const Row& r = rows_[static_cast<size_t>(row)];
    switch (songFieldKind(r.field)) {
    case SongFieldKind::Text:
        return r.op == FilterOperator::kTextIsMissing;
    case SongFieldKind::Number:
        return r.op == FilterOperator::kNumberIsMissing;
    case SongFieldKind::PresentOrMissing:
        return true;
    default:
        return false;
    }
}

bool FilterEditorModel::takesTwoValues(int row) const
{
    const Row& r = rows_[static_cast<size_t>(row)];
    const SongFieldKind kind = songFieldKind(r.field);
    return (kind == SongFieldKind::Number && r.op == FilterOperator::kNumberInRange) ||
           (kind == SongFieldKind::Date && r.op == FilterOperator::kDateInRange);
}

bool FilterEditorModel::isFilterReferenceRow(int row) const
{
    return row >= 0 && row < rowCount() &&
           songFieldKind(rows_[static_cast<size_t>(row)].field) == SongFieldKind::FilterReference;
}

// Gives the position among the referable names, or -1 when the row's value is not one of them, as
// with an empty value. The accept step uses -1 to decide that a reference is stored empty.
int FilterEditorModel::filterNameSelection(int row) const
{
    const std::u16string& value = rows_[static_cast<size_t>(row)].value;
    const auto found = std::find(referable_.begin(), referable_.end(), value);
    return found == referable_.end() ? -1 : static_cast<int>(found - referable_.begin());
}

// Does nothing before a filter has been opened. The rules and name are written first, so that the
// matching and the lists afterwards work with the new state.
void FilterEditorModel::accept()
{
    if (!filter_)
        return;
    SongFilter& filter = *filter_;
    std::vector<SongFilter::Rule> rules;
    for (int i = 0; i < rowCount(); ++i) {
        const Row& row = rows_[static_cast<size_t>(i)];
        if (row.keep) {
            rules.push_back(row.stored);
            continue;
        }
        SongFilter::Rule rule;
        rule.field = static_cast<SongField>(row.field);
        rule.op = row.op;
        // A reference to a filter that can no longer be named would close a cycle or name
        // nothing: it is stored empty.
        rule.value = isFilterReferenceRow(i) && filterNameSelection(i) < 0 ? u"" : row.value;
        rule.value2 = row.value2;
        rules.push_back(std::move(rule));
    }
    Library* library = client_.shownLibrary();
    bool renamed = false;
    {
        // The rules, the name and the references to it change under one lock, so code that takes
        // the same lock sees them together. The block ends before the library's lock is taken
        // again below.
        AnalysisLockGuard lock(client_.analysisLock());
        filter.setRules(std::move(rules), matchAll);
        if (withName()) {
            std::u16string newName = trimSpaces(name);
            if (newName.empty())
                newName = kUntitledFilter.text();
            fitToCacheField(newName);
            // The comparison comes after trimming and fitting, so added spaces alone do not count
            // as a rename and cause no tree rebuild in mode Edit.
            if (newName != filter.name) {
                if (library)
                    newName = uniqueFilterName(*library, newName, &filter);
                // The old name is copied before it is overwritten, because rules refer to filters
                // by name and each filter in the library has to be told both names.
                const std::u16string oldName = filter.name;
                filter.name = newName;
                renamed = true;
                if (library)
                    for (size_t i = 0; i < library->filterCount(); ++i)
                        library->filterAt(i)->renameReference(oldName, newName);
            }
            filter.showOnMixMenu = showOnMixMenu;
        }
    }
    // Collects the shown library's matching songs in library order, or none without a library. It
    // tests the filter itself, so it must run after the new rules are set.
    const auto passing = [&] {
        std::vector<Song*> songs;
        if (!library)
            return songs;
        AnalysisLockGuard lock(library->analysisLock());
        for (size_t i = 0; i < library->songCount(); ++i) {
            Song* song = library->songAt(i);
            if (filter.matches(*library, song))
                songs.push_back(song);
        }
        return songs;
    };
    switch (mode_) {
    case FilterEditMode::New:
        // Only a filter given through openNew is owned here and can be added; without a library it
        // stays with the editor.
        if (library && owned_) {
            SongFilter* added = nullptr;
            {
                AnalysisLockGuard lock(library->analysisLock());
                library->touch(false);
                added = library->addFilter(std::move(owned_));
            }
            // The pointer now follows the filter the library returned, since ownership has moved
            // there.
            filter_ = added;
            client_.sourceTree().requestTreeRebuild();
            if (hooks.selectFilterNode && added)
                hooks.selectFilterNode(*added);
        }
        break;
    case FilterEditMode::Edit:
        if (library) {
            AnalysisLockGuard lock(library->analysisLock());
            library->touch(false);
        }
        // A set hook replaces the default listing entirely, and the songs are then not collected
        // here.
        if (hooks.showFilter)
            hooks.showFilter(filter);
        else
            client_.songList().setSongList(passing(), filter.name);
        if (renamed)
            client_.sourceTree().requestTreeRebuild();
        break;
    case FilterEditMode::Custom:
        // The songs are kept in a member, so the result remains available after accept. The list
        // gets a fixed title instead of the filter's name, and the library is not touched.
        listed_ = passing();
        if (hooks.listCustom)
            hooks.listCustom(listed_);
        else
            client_.songList().setSongList(listed_, kCustomTitle.text());
        break;
    }
}

void FilterEditorModel::cancel()
{
    owned_.reset();
}

} // namespace sonavix
