#pragma once

#include "library/SongFilter.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sonavix {

class Library;
class MusicClient;
class Song;

// The filter editor's runs: a new filter (added to the shown library on OK), a filter of the
// library edited in place, or the custom filter whose songs are listed.
enum class FilterEditMode { New = 0, Edit = 1, Custom = 2 };

// The caption of a field as the field box offers it: with its unit hint in brackets.
std::u16string filterFieldCaption(int field);
// The caption of an operator of a field's kind; empty for none.
std::u16string filterOperatorCaption(int field, int op);
// The fields the field box offers, sorted by caption (exactly, by code unit).
std::vector<int> offeredFilterFields(bool artistTypeOffered, bool filterReferenceOffered);
// A name no other filter of the library has and that is not "Library": the name itself, else
// the name followed by " 2", " 3", ... (exact comparison, as the library finds filters).
std::u16string uniqueFilterName(const Library& library, std::u16string_view name,
                                const SongFilter* self);

// The editor's sizes, from the measured texts of a run.
struct FilterEditorColumns {
    int filterLabel = 50, matchLabel = 50, matchBox = 50, field = 160, op = 160, value = 100,
        toGap = 30, remove = 50, check = 120;
};
using TextWidthOf = std::function<int(std::u16string_view)>;
FilterEditorColumns measureFilterEditorColumns(const TextWidthOf& dialogFont,
                                               const TextWidthOf& buttonFont);
int filterEditorWidth(const FilterEditorColumns& columns, int margin);
int filterEditorHeight(int rowCount, int margin, bool withName);

// The filter editor: the rows as the user edits them and OK's follow-up in each mode.
// Qt-free; the dialog widget and the headless tool drive it alike. UI thread only.
class FilterEditorModel {
public:
    static constexpr int kMaxRows = 12;

    struct Row {
        int field = 0;
        int op = 0;
        std::u16string value;
        std::u16string value2;
        // A stored rule whose field the box does not offer: kept as it was unless the user
        // changes the row.
        bool keep = false;
        SongFilter::Rule stored;
    };
    struct Hooks {
        // Mode 1 after OK: show the library through the filter.
        std::function<void(SongFilter&)> showFilter;
        // Mode 2 after OK: list the songs that pass (default: the client's song list).
        std::function<void(const std::vector<Song*>&)> listCustom;
        // Mode 0 after OK: select the new filter's node.
        std::function<void(SongFilter&)> selectFilterNode;
    };

    explicit FilterEditorModel(MusicClient& client);

    Hooks hooks;
    bool artistTypeOffered = false; // the option "-artisttype"

    // A new filter is handed over and added to the shown library on OK; the others are not
    // owned.
    void openNew(std::unique_ptr<SongFilter> filter);
    void open(SongFilter& filter, FilterEditMode mode);

    FilterEditMode mode() const { return mode_; }
    bool withName() const { return mode_ != FilterEditMode::Custom; }
    const std::vector<Row>& rows() const { return rows_; }
    int rowCount() const { return static_cast<int>(rows_.size()); }
    const std::vector<int>& offeredFields() const { return offered_; }
    const std::vector<std::u16string>& referableFilters() const { return referable_; }
    bool isOffered(int field) const;
    bool canAdd() const { return rowCount() < kMaxRows; }

    std::u16string name;
    bool matchAll = true;
    bool showOnMixMenu = true;

    void addCondition();
    void removeCondition(int row);
    void clearConditions();
    // A field that is not offered is refused (false).
    bool setField(int row, int field);
    bool setOperator(int row, int op);
    void setValue(int row, std::u16string text);
    void setValue2(int row, std::u16string text);
    // A filter-reference row names a filter of referableFilters (false for another name).
    bool setFilterName(int row, const std::u16string& filterName);

    bool takesNoValue(int row) const;
    bool takesTwoValues(int row) const;
    bool isFilterReferenceRow(int row) const;
    // The filter-name box's selection: the row's value when it can be named, else none (-1).
    int filterNameSelection(int row) const;

    int height(int margin) const { return filterEditorHeight(rowCount(), margin, withName()); }

    // OK: the rules, name and flags go into the filter, then each mode's follow-up. In mode 2
    // the songs listed are kept for the caller.
    void accept();
    // Cancel: nothing changes; a new filter is dropped.
    void cancel();
    SongFilter* filter() const { return filter_; }
    const std::vector<Song*>& listedSongs() const { return listed_; }

private:
    void start(SongFilter& filter);
    Row emptyRow() const;
    void touchRow(int row);

    MusicClient& client_;
    SongFilter* filter_ = nullptr;
    std::unique_ptr<SongFilter> owned_;
    FilterEditMode mode_ = FilterEditMode::Custom;
    std::vector<Row> rows_;
    std::vector<int> offered_;
    std::vector<std::u16string> referable_;
    std::vector<Song*> listed_;
};

} // namespace sonavix
