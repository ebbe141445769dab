#pragma once

#include "controller/Preferences.h"
#include "tags/NamePattern.h"

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sonavix {

class AnalysisLock;
class Library;
class MusicClient;
class Song;

// The panel's two modes: tag values read out of paths or tags, or new paths for the files.
enum class AutoTagsMode { Tags = 0, Files = 1 };

// What the panel keeps for the whole run and the preferences file across runs: five
// switches and three pattern histories, most recent first. A view of the stored layout of
// the controller's preferences, so that every change is the preferences' at once.
struct AutoTagsSettings {
    static constexpr size_t kHistoryLength = 5;
    explicit AutoTagsSettings(StoredLayout& layout)
        : tagPatternHistory(layout.tagPatternHistory),
          sourcePatternHistory(layout.sourcePatternHistory),
          filePatternHistory(layout.filePatternHistory), copyFiles(layout.autoTagCopyFiles),
          removeEmptyDirectories(layout.autoTagRemoveEmptyFolders),
          showSource(layout.autoTagShowSource), ignoreCase(layout.autoTagIgnoreCase),
          ignoreWhitespace(layout.autoTagIgnoreWhitespace)
    {
    }
    std::vector<std::u16string>& tagPatternHistory;
    std::vector<std::u16string>& sourcePatternHistory;
    std::vector<std::u16string>& filePatternHistory;
    bool& copyFiles;
    bool& removeEmptyDirectories;
    bool& showSource;
    bool& ignoreCase;
    bool& ignoreWhitespace;
};

// Puts the text at the front of the history (moving it there when it is further down),
// keeping at most kHistoryLength entries; an empty text changes nothing.
void rememberPattern(std::vector<std::u16string>& history, const std::u16string& text);

// The list's columns: mode Tags "Apply", "File", "Field", "Old Value", "New Value"; mode Files
// an empty first column, "Old File", "New File".
enum AutoTagsColumn : int {
    kColumnApply = 0,
    kColumnFile = 1,
    kColumnField = 2,
    kColumnOldValue = 3,
    kColumnNewValue = 4,
    kColumnOldFile = 1,
    kColumnNewFile = 2,
};
int autoTagsColumnCount(AutoTagsMode mode);
std::u16string autoTagsColumnCaption(AutoTagsMode mode, int column);
// The column the user may edit in place: "New Value" or "New File".
int autoTagsEditableColumn(AutoTagsMode mode);
// The caption of a proposal's field; empty for a number that is no field.
std::u16string proposalFieldCaption(SongField field);
// The order of two proposals by a column's text (by the name comparison; "Apply" by the
// mark, unchecked first): negative, 0 or positive.
int compareProposals(const TagProposal& a, const TagProposal& b, int column, AutoTagsMode mode);

// The rows the organising panel opens with: one per song, its current path and file name
// and no new path yet; read under the songs' library's analysis lock.
std::vector<TagProposal> currentPathProposals(AnalysisLock& analysisLock,
                                              const std::vector<Song*>& songs);

// The panel's size: at least 600 x 300 and at most the screen; it opens at 800 x 450.
inline constexpr int kAutoTagsMinWidth = 600;
inline constexpr int kAutoTagsMinHeight = 300;
inline constexpr int kAutoTagsOpenWidth = 800;
inline constexpr int kAutoTagsOpenHeight = 450;
// A size kept within the least size and the screen.
void clampAutoTagsSize(int& width, int& height, int screenWidth, int screenHeight);

// The automatic tagging and file organising panel without its window: the songs, the
// proposals made from a pattern, the user's edits and the applying behind the progress
// dialog. Runs on the UI thread; the applying worker reports only through the progress
// protocol and hands everything for the window back to the UI thread.
class AutoTagsModel {
public:
    // What the controller and the other dialogs do for the panel; unset hooks do nothing,
    // except startRefresh, which then is the controller's own.
    struct Hooks {
        std::function<void(const std::vector<Song*>&)> startRefresh;
        // The tag editor reloads these songs when it is on screen.
        std::function<void(const std::vector<Song*>&)> reloadTagEditor;
        // The failure report of ten or more paths: heading and text.
        std::function<void(std::u16string_view, std::u16string_view)> showLongReport;
        // The panel opens again over these songs and proposals (mode Files), after failed
        // copies or moves; unset, the model itself takes them.
        std::function<void(const std::vector<Song*>&, const std::vector<TagProposal>&)> reopen;
        std::function<void(Song*)> showSongProperties;
        // Hands a folder or page to the desktop's opener; true when it opened.
        std::function<bool(const std::u16string&)> openInDesktop;
    };

    // The settings are those of the controller's preferences.
    explicit AutoTagsModel(MusicClient& client);

    Hooks hooks;

    // A run over these songs with these proposals (the current paths for mode Files). The
    // boxes show the histories' first entries; in mode Files with a history, the pattern is
    // applied at once.
    void open(const std::vector<Song*>& songs, std::vector<TagProposal> proposals,
              AutoTagsMode mode);

    AutoTagsMode mode() const { return mode_; }
    AutoTagsSettings& settings() { return settings_; }
    const AutoTagsSettings& settings() const { return settings_; }
    const std::vector<Song*>& songs() const { return songs_; }
    const std::vector<TagProposal>& proposals() const { return proposals_; }
    bool renameOnly() const { return renameOnly_; }
    // How many times open ran (the tool tells a reopened panel by it).
    int openCount() const { return openCount_; }

    // The boxes' texts as the user typed them.
    std::u16string patternText;
    std::u16string sourceText;
    bool applyPatternEnabled() const { return !patternText.empty(); }

    // Fills the list from the pattern; false (and a message) when the pattern is refused.
    bool applyPattern();
    // The Source box shown or hidden (mode Tags).
    void setShowSource(bool shown) { settings_.showSource = shown; }

    // The status line under the options.
    std::u16string statusText() const;
    std::u16string cellText(int row, int column) const;

    // Marks (mode Tags).
    void setMark(int row, bool checked);
    void toggleMarks(const std::vector<int>& rows);
    void setMarks(const std::vector<int>& rows, bool checked);
    void selectAll();
    void clearAll();
    bool applyEnabled() const;
    bool selectAllEnabled() const;
    bool clearAllEnabled() const;
    // Removes the rows from the list; files and tags stay as they are.
    void deleteRows(std::vector<int> rows);
    // The edited text becomes the row's new value (only in the editable column).
    bool editNewValue(int row, std::u16string text);
    // The shown library's song of a row; none when it is not there.
    Song* songOfRow(int row) const;
    // Plays the row's song when the shown library holds it.
    bool playRow(int row);

    // Sorting: the column again reverses the order; another column sorts ascending. Returns
    // the new row of every old row.
    std::vector<int> sortByColumn(int column);
    int sortColumn() const { return sortColumn_; }
    bool sortAscending() const { return sortAscending_; }

    // The context menu over the rows: entries in menu order, empty for no menu.
    enum class MenuEntry { OpenFileLocation, SongInformation, SelectAll, ClearAll };
    std::vector<MenuEntry> contextMenu(const std::vector<int>& selectedRows, int clickedRow) const;
    // Runs an entry for the rows; false when it did nothing.
    bool runMenuEntry(MenuEntry entry, const std::vector<int>& selectedRows, int clickedRow);
    // The help page of the mode under the help site (a setting), handed to the opener.
    bool openHelp();
    // The help site: the setting "help site", else the program folder's "help/".
    std::u16string helpSite() const;

    // Applies the proposals behind the progress dialog and returns when that has ended:
    // mode Tags writes the checked values into the files, mode Files copies, moves or renames
    // the files and updates the library.
    void applyChanges();

private:
    struct ApplyOutcome;
    void applyFiles(ApplyOutcome& outcome);
    void applyTags(ApplyOutcome& outcome);
    bool moveSongRecord(Library& library, Song& song, const std::u16string& newPath,
                        bool regroupAlbums);
    void removeEmptyFoldersOf(const Library* library, const std::u16string& folder) const;
    void finishApply(ApplyOutcome& outcome);
    void reportFailures(const std::vector<std::u16string>& failed, bool tags) const;
    bool applyFilePattern(const std::string& pattern);
    bool applyTagPattern(const std::string& pattern);

    MusicClient& client_;
    AutoTagsSettings settings_;
    AutoTagsMode mode_ = AutoTagsMode::Tags;
    std::vector<Song*> songs_;
    std::vector<TagProposal> proposals_;
    bool renameOnly_ = false;
    int matching_ = 0; // songs already at their pattern's path
    int sortColumn_ = -1;
    bool sortAscending_ = true;
    int openCount_ = 0;
};

} // namespace sonavix
