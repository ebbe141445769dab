#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sonavix {

class Library;
class MusicClient;
class Song;

// The tag editor's fields, in the order of its rows and of the save.
enum TagEditorField : int {
    kTagTitle = 0,
    kTagTrack,
    kTagArtist,
    kTagAlbum,
    kTagGenre,
    kTagYear,
    kTagComposer,
    kTagLyricist,
    kTagOrchestra,
    kTagConductor,
    kTagLyrics,
    kTagFieldCount
};

using TagFieldValues = std::array<std::u16string, kTagFieldCount>;

// The field's name in commands and reports ("title", "track", ...); -1 for an unknown name.
std::u16string_view tagFieldName(int field);
int tagFieldByName(std::u16string_view name);
// The tab a field is on (0 Track Info, 1 Extra Info, 2 Lyrics) and its row there.
int tagFieldTab(int field);
int tagFieldRow(int field);
// Whether a field can be given to several songs at once (it has an apply-to-all box).
bool tagFieldHasCheckBox(int field);
// The string-table number of the field's label; 0 for the lyrics, which have none.
int tagFieldLabelId(int field);

// The lyrics box shows line feeds; what it yields takes the line breaks of the lyrics that
// were loaded (CR LF when they had none).
std::u16string lyricsForBox(std::u16string_view lyrics);
std::u16string lyricsFromBox(std::u16string_view boxText, std::u16string_view loadedLyrics);

// Whether the file may be written: a regular file with its owner-write bit (a read-only mark
// holds even for root) that this process may write.
bool isWritableSongFile(const std::u16string& path);

// The genre names the genre box offers: the 126 classic names and the library's other genres
// (exact comparison), in name order.
std::vector<std::u16string> tagEditorGenreNames(const Library* library);

// Pixel rectangles of the panel, for a panel width, height, border margin and label column.
struct TagRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const TagRect&) const = default;
};
struct TagEditorLayout {
    int width = 0, height = 0, margin = 0, labelColumn = 0;
    TagRect list() const;
    TagRect tab(int i) const;
    TagRect body() const;
    TagRect valueBox(int row) const;
    TagRect checkBox(int row) const;
    TagRect lyrics() const;
    TagRect info() const;
};

// The label column between the song list and the boxes: 80 pixels at first, it only grows,
// over the life of its editor, to the widest label plus 20.
class TagEditorLabelColumn {
public:
    int width() const { return width_; }
    // Grows the column for the widest label; its width after.
    int raise(int widestLabel);
    // The panel's rectangles for a border margin with the column as it stands.
    TagEditorLayout layout(int margin) const;

private:
    int width_ = 80;
};

// The tag editor: the songs in the panel with the values read from their files, the boxes as
// the user sees them, and loading and saving behind the progress dialog. Qt-free; the panel
// widget and the headless tool drive it alike. Runs on the UI thread; its workers report only
// through the progress protocol.
class TagEditorModel {
public:
    struct Entry {
        Song* song = nullptr;
        std::u16string fileName;
        std::u16string path;
        TagFieldValues values; // what the panel holds (edits committed)
        TagFieldValues loaded; // what the file held when it was last read or written
        bool selected = false;
        bool notWritable = true;
    };
    enum class Check { Hidden, Shown, Ticked };
    struct Box {
        std::u16string text;
        bool enabled = false;
        // Typed in, or its field ticked: only such a box is committed into songs.
        bool edited = false;
        Check check = Check::Hidden;
    };
    // What the controller does for the editor; each defaults to the library's own operation.
    struct Hooks {
        // Removes songs from the library and leaves their files alone.
        std::function<void(const std::vector<Song*>&)> removeSongs;
        // Reads the songs' tags again into their records (re-read even with unchanged dates);
        // unset, the controller's refresh, which also brings the panes up to date.
        std::function<void(const std::vector<Song*>&, bool)> startRefresh;
        // The failed-write report of ten or more paths: heading and text.
        std::function<void(std::u16string_view, std::u16string_view)> showLongReport;
        // The automatic tagging panel over the given songs; none while it does not exist.
        std::function<void(const std::vector<Song*>&)> openAdvanced;
    };

    explicit TagEditorModel(MusicClient& client);

    Hooks hooks;
    // Kept for the editor's life, across its showings.
    TagEditorLabelColumn labelColumn;

    // Steps of opening: the missing-file question, the arrays, the loading. False when the
    // panel does not open (no song left, or the loading was stopped). On success the first
    // song is selected, then all of them.
    bool open(const std::vector<Song*>& songs, bool openAdvanced);
    bool openAdvancedAtStart() const { return openAdvancedAtStart_; }
    // Reads again the tags of those given songs that are in the panel.
    void reload(const std::vector<Song*>& songs);

    const std::vector<Entry>& entries() const { return entries_; }
    size_t songCount() const { return entries_.size(); }
    const std::vector<Song*>& songsToRefresh() const { return songsToRefresh_; }

    // The list's selection changed (rows in list order): the boxes are committed into the
    // songs selected before, then show the new selection.
    void selectRows(const std::vector<int>& rows);
    std::vector<int> selectedRows() const;
    // The user typed: the box holds this text now.
    void typeText(int field, std::u16string text);
    // A click on a field's apply-to-all box.
    void toggleCheck(int field);
    void setTab(int tab);
    int currentTab() const { return tab_; }
    const Box& box(int field) const { return boxes_[static_cast<size_t>(field)]; }
    // Whether the box is on the current tab (the check box besides needs a multiple selection).
    bool boxVisible(int field) const;
    std::u16string infoLine() const { return info_; }
    std::u16string listCaption() const;
    const std::vector<std::u16string>& genreNames() const { return genreNames_; }

    // Apply: on after an edit that differs from a selected song's value or a tick, and while
    // edits remain unsaved; off when the panel opens and after a save that left nothing unsaved.
    bool applyEnabled() const { return applyEnabled_; }
    // Commits the boxes, saves behind the progress dialog, reports the files not written and
    // refreshes the written songs and those out of step at loading.
    void applyChanges();
    void commitValues();
    // Commits first, then opens the automatic tagging panel on the selected songs.
    void openAdvanced();
    // Whether a committed value still differs from what its file held.
    bool hasUnsavedEdits() const;

private:
    void loadTags(const std::vector<Song*>& songs, bool allSongs, bool& stopped);
    void loadEntry(Entry& entry);
    void saveAll(std::vector<std::u16string>& failed);
    bool saveEntry(Entry& entry, std::vector<std::u16string>& failed);
    void respell(Entry& entry, const TagFieldValues& fileValues);
    template <typename Work> void runBehindProgress(std::u16string line, int total, Work work);
    void showBoxes(const Entry* entry);
    bool boxDiffersFromSelected(int field) const;
    void refreshChecks();

    MusicClient& client_;
    std::vector<Entry> entries_;
    std::vector<Song*> songsToRefresh_;
    std::array<Box, kTagFieldCount> boxes_{};
    std::vector<std::u16string> genreNames_;
    std::u16string info_;
    int tab_ = 0;
    int selectedCount_ = 0;
    bool applyEnabled_ = false;
    bool openAdvancedAtStart_ = false;
};

} // namespace sonavix
