/*
 * Holds the songs of the tag editor panel with the values read from their files, and writes edited
 * values back. open builds one entry per existing file and loads its tags; typing and ticking
 * change only the boxes; commitValues copies edited boxes into the selected entries; applyChanges
 * then writes the entries whose values differ from what was loaded. The boxes, the selection and
 * the refresh queue are shared state, so the order matters: boxes are committed before the
 * selection changes or a save starts. Songs written, or found out of step with their record, wait
 * in songsToRefresh_ until applyChanges hands them on.
 */
#include "dialogs/models/TagEditorModel.h"

#include "controller/AnalysisStart.h"
#include "controller/ClientView.h"
#include "controller/MusicClient.h"
#include "controller/PostedMessageQueue.h"
#include "controller/ProgressDialog.h"
#include "dialogs/models/BehindProgress.h"
#include "library/Album.h"
#include "library/AnalysisLock.h"
#include "library/Artist.h"
#include "library/Genre.h"
#include "library/Library.h"
#include "library/NameDifferences.h"
#include "library/Song.h"
#include "library/core/ApplicationLog.h"
#include "library/core/NameRules.h"
#include "library/text/LocaleFormat.h"
#include "library/text/LocalizedText.h"
#include "platform/FileDescriptor.h"
#include "scan/Scan.h"
#include "tags/Id3Genres.h"
#include "tags/MediaFile.h"
#include "tags/MediaFileFactory.h"

#include <algorithm>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

namespace sonavix {

namespace {

const LocalizedText kMultipleSelected(40143);
const LocalizedText kNoneSelected(40144);
const LocalizedText kLoadingLine(40145);
const LocalizedText kLoadingTitle(40146);
const LocalizedText kOneFileCaption(40147);
const LocalizedText kFilesCaption(40148);
const LocalizedText kPathLine(40155);
const LocalizedText kSavingLine(40156);
const LocalizedText kSavingTitle(40157);
const LocalizedText kOneMissing(40158);
const LocalizedText kManyMissing(40159);
const LocalizedText kErrorWriting(40160);

// Indexed by TagEditorField, so the order must match the enum: a swapped pair would make a command
// edit the wrong tag.
constexpr std::u16string_view kFieldNames[kTagFieldCount] = {
    u"title",    u"track",    u"artist",    u"album",     u"genre", u"year",
    u"composer", u"lyricist", u"orchestra", u"conductor", u"lyrics"};
// Also indexed by TagEditorField. The final 0 belongs to the lyrics and means no label.
constexpr int kLabelIds[kTagFieldCount] = {40149, 40150, 40151, 40152, 40153, 40154,
                                           40420, 40421, 40422, 40423, 0};

// Reads the digits at the start and stops at the first other character: "3/12" gives 3,
// "2004-05-01" gives 2004, and empty text or "A3" gives 0. The cap of 1000000000 keeps the result
// within an int.
int leadingNumber(std::u16string_view text)
{
    long value = 0;
    for (const char16_t c : text) {
        if (c < u'0' || c > u'9')
            break;
        value = std::min(value * 10 + (c - u'0'), 1000000000L);
    }
    return static_cast<int>(value);
}

// A missing artist becomes an empty name, so a record without an artist agrees with a file whose
// tag is empty.
std::u16string nameOf(const Artist* artist)
{
    return artist ? artist->name : std::u16string();
}

// The getters stand in TagEditorField order because the array is filled by position. The setters
// in setValue must address the same fields, or a save would move text between tags.
TagFieldValues readValues(const MediaFile& mf)
{
    return {mf.getTitle(),     mf.getTrackText(), mf.getArtist(),   mf.getAlbum(),
            mf.getGenre(),     mf.getYearText(),  mf.getComposer(), mf.getLyricist(),
            mf.getOrchestra(), mf.getConductor(), mf.getLyrics()};
}

// Returns the setter's own result, which saveEntry counts as a change to write. The lyrics are
// handled by the default branch, so a new field needs its own case or its text would land in the
// lyrics.
bool setValue(MediaFile& mf, int field, const std::u16string& text)
{
    switch (field) {
    case kTagTitle:
        return mf.setTitle(text);
    case kTagTrack:
        return mf.setTrackText(text);
    case kTagArtist:
        return mf.setArtist(text);
    case kTagAlbum:
        return mf.setAlbum(text);
    case kTagGenre:
        return mf.setGenre(text);
    case kTagYear:
        return mf.setYearText(text);
    case kTagComposer:
        return mf.setComposer(text);
    case kTagLyricist:
        return mf.setLyricist(text);
    case kTagOrchestra:
        return mf.setOrchestra(text);
    case kTagConductor:
        return mf.setConductor(text);
    default:
        return mf.setLyrics(text);
    }
}

// Whether the file's tags no longer agree with the song's record.
bool differsFromRecord(const Library& library, const Song& song, const TagFieldValues& v)
{
    if (titleDiffers(song, song.title, v[kTagTitle]) ||
        artistNameDiffers(library, nameOf(song.artist), v[kTagArtist]) ||
        albumNameDiffers(song.album() ? song.album()->name : u"", v[kTagAlbum]) ||
        genreNameDiffers(song.genre ? song.genre->name : u"", v[kTagGenre]))
        return true;
    // The composer, lyricist, orchestra and conductor are song attributes rather than direct
    // members, so each attribute type is paired with its tag field. An attribute the song lacks
    // compares as an empty name.
    constexpr int kRoles[4][2] = {{SongAttributeType::kComposer, kTagComposer},
                                  {SongAttributeType::kLyricist, kTagLyricist},
                                  {SongAttributeType::kOrchestra, kTagOrchestra},
                                  {SongAttributeType::kConductor, kTagConductor}};
    for (const auto& [type, field] : kRoles) {
        const SongAttribute* attribute = song.findAttribute(type);
        if (personNameDiffers(library, nameOf(attribute ? attribute->artist : nullptr),
                              v[static_cast<size_t>(field)]))
            return true;
    }
    // Year and track are compared as numbers, since the record keeps only those: a track tag of
    // "3/12" agrees with a record of 3, and an empty tag agrees with 0.
    return leadingNumber(v[kTagYear]) != song.year || leadingNumber(v[kTagTrack]) != song.track;
}

void logError(std::u16string_view context)
{
    writeLog(std::time(nullptr), u"Error in " + std::u16string(context));
}

} // namespace

std::u16string_view tagFieldName(int field)
{
    return field >= 0 && field < kTagFieldCount ? kFieldNames[field] : std::u16string_view();
}

// The match is exact, so "Title" with a capital is unknown and gives -1.
int tagFieldByName(std::u16string_view name)
{
    for (int f = 0; f < kTagFieldCount; ++f)
        if (kFieldNames[f] == name)
            return f;
    return -1;
}

int tagFieldTab(int field)
{
    return field <= kTagYear ? 0 : field == kTagLyrics ? 2 : 1;
}

// Rows count from 0 on the first tab, where the field number is the row. On the second tab they
// start at 1: composer is row 1 and conductor row 4.
int tagFieldRow(int field)
{
    return field <= kTagYear ? field : field == kTagLyrics ? 0 : field - kTagComposer + 1;
}

// Title, track and lyrics are left out, so they cannot be edited while several songs are selected:
// toggleCheck refuses them and their boxes stay disabled.
bool tagFieldHasCheckBox(int field)
{
    return field >= kTagArtist && field <= kTagConductor;
}

int tagFieldLabelId(int field)
{
    return field >= 0 && field < kTagFieldCount ? kLabelIds[field] : 0;
}

// Turns CR LF and a lone CR into one line feed each: "a\r\nb\rc" becomes "a\nb\nc". Text with line
// feeds only comes back unchanged, so applying it twice does no harm.
std::u16string lyricsForBox(std::u16string_view lyrics)
{
    std::u16string out;
    out.reserve(lyrics.size());
    for (size_t i = 0; i < lyrics.size(); ++i) {
        if (lyrics[i] == u'\r') {
            out += u'\n';
            if (i + 1 < lyrics.size() && lyrics[i + 1] == u'\n')
                ++i;
        } else {
            out += lyrics[i];
        }
    }
    return out;
}

// The first line break in the loaded lyrics decides the style for the whole text, so lyrics with
// mixed breaks come out uniform once edited. With "a\rb" loaded, the box text "x\ny" yields
// "x\ry".
std::u16string lyricsFromBox(std::u16string_view boxText, std::u16string_view loadedLyrics)
{
    std::u16string_view lineBreak = u"\r\n";
    const size_t first = loadedLyrics.find_first_of(u"\r\n");
    if (first != std::u16string_view::npos) {
        if (loadedLyrics[first] == u'\n')
            lineBreak = u"\n";
        else if (first + 1 >= loadedLyrics.size() || loadedLyrics[first + 1] != u'\n')
            lineBreak = u"\r";
    }
    std::u16string out;
    out.reserve(boxText.size());
    // Normalizing first keeps a CR LF in the box text from being expanded into two breaks.
    for (const char16_t c : lyricsForBox(boxText)) {
        if (c == u'\n')
            out += lineBreak;
        else
            out += c;
    }
    return out;
}

// stat follows symbolic links, so a link counts by the file it points to. A file that cannot be
// examined counts as not writable.
bool isWritableSongFile(const std::u16string& path)
{
    const std::string native = nativePath(path);
    struct stat st {};
    return ::stat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) &&
           ::access(native.c_str(), W_OK) == 0;
}

std::vector<std::u16string> tagEditorGenreNames(const Library* library)
{
    std::vector<std::u16string> names;
    const auto& classic = id3GenreNames();
    for (size_t i = 0; i < 126 && i < classic.size(); ++i)
        names.emplace_back(classic[i]);
    if (library) {
        for (size_t i = 0; i < library->genreCount(); ++i) {
            const std::u16string& name = library->genreAt(i)->name;
            if (std::find(names.begin(), names.end(), name) == names.end())
                names.push_back(name);
        }
    }
    // Only exact duplicates were dropped, so two spellings that compareNames ranks as equal both
    // stay. The stable sort then keeps the classic one ahead of the library's.
    std::stable_sort(names.begin(), names.end(),
                     [](const auto& a, const auto& b) { return compareNames(a, b) < 0; });
    return names;
}

TagRect TagEditorLayout::list() const
{
    return {margin, margin + 20, (width - labelColumn) / 2, height - margin - 40};
}
// Tabs are 120 pixels wide and end 10 pixels inside the right margin: with width 700 and margin
// 10, tab 0 spans 320 to 440 and tab 2 spans 560 to 680.
TagRect TagEditorLayout::tab(int i) const
{
    return {width - margin - 370 + 120 * i, margin, width - margin - 250 + 120 * i, margin + 30};
}
TagRect TagEditorLayout::body() const
{
    return {(width - labelColumn) / 2, margin + 30, width - margin, height - margin - 40};
}
// Rows are 30 pixels high. The left edge lies exactly one label column to the right of body():
// with width 700 and a column of 80, the body starts at 310 and the boxes at 390.
TagRect TagEditorLayout::valueBox(int row) const
{
    return {(width + labelColumn) / 2, margin + 50 + 30 * row, width - margin - 40,
            margin + 80 + 30 * row};
}
TagRect TagEditorLayout::checkBox(int row) const
{
    return {width - margin - 35, margin + 51 + 30 * row, width - margin - 10,
            margin + 81 + 30 * row};
}
TagRect TagEditorLayout::lyrics() const
{
    return {(width - labelColumn) / 2 + 10, margin + 40, width - margin - 10, height - margin - 50};
}
// Starts 20 pixels below the sixth value row, which ends at margin + 230. More rows on a tab would
// run into it.
TagRect TagEditorLayout::info() const
{
    return {width / 2, margin + 250, width - margin - 10, height - margin - 50};
}

int TagEditorLabelColumn::raise(int widestLabel)
{
    width_ = std::max(width_, widestLabel + 20);
    return width_;
}

// The panel narrows as the column grows, because the list and the boxes each give up a pixel for
// every pixel gained. With margin 10, a column of 80 gives width 700 and a list of 300; a column
// of 120 gives 660 and 260.
TagEditorLayout TagEditorLabelColumn::layout(int margin) const
{
    TagEditorLayout layout;
    layout.margin = margin;
    layout.labelColumn = width_;
    layout.height = 400;
    layout.width = 760 + 2 * margin - width_;
    return layout;
}

TagEditorModel::TagEditorModel(MusicClient& client) : client_(client) {}

// The inner call is qualified because the plain name would find this member again. Callers capture
// locals by reference and read them right afterwards, so the work must have ended when this
// returns. It is passed on without a move, as the fallback still needs it.
template <typename Work>
void TagEditorModel::runBehindProgress(std::u16string line, int total, Work work)
{
    // A busy progress dialog leaves no window to wait in: the work runs here, unstoppable.
    if (!sonavix::runBehindProgress(client_, std::move(line), total, work))
        work(static_cast<ProgressSink*>(nullptr));
}

// Missing files never become entries, whatever the user answers; a yes also removes their songs
// from the library. The refresh queue is emptied first, so only songs from this showing are in it.
bool TagEditorModel::open(const std::vector<Song*>& songs, bool openAdvanced)
{
    openAdvancedAtStart_ = openAdvanced;
    songsToRefresh_.clear();
    entries_.clear();
    std::vector<Song*> missing;
    std::u16string missingPaths;
    for (Song* song : songs) {
        const std::u16string path = song->fullPath();
        struct stat st {};
        if (::stat(nativePath(path).c_str(), &st) == 0) {
            Entry entry;
            entry.song = song;
            entries_.push_back(std::move(entry));
        } else {
            if (!missing.empty())
                missingPaths += u'\n';
            missingPaths += path;
            missing.push_back(song);
        }
    }
    if (!missing.empty() && client_.askYesNo(formatLocalized(
                                missing.size() == 1 ? kOneMissing : kManyMissing, missingPaths))) {
        // The hook replaces the built-in removal entirely. Without it the songs are removed here,
        // under the analysis lock.
        if (hooks.removeSongs) {
            hooks.removeSongs(missing);
        } else if (Library* library = client_.shownLibrary()) {
            AnalysisLockGuard lock(library->analysisLock());
            for (Song* song : missing)
                library->removeSong(song);
        }
    }
    if (entries_.empty())
        return false;
    bool stopped = false;
    std::vector<Song*> all;
    for (const Entry& entry : entries_)
        all.push_back(entry.song);
    loadTags(all, true, stopped);
    if (stopped)
        return false;
    genreNames_ = tagEditorGenreNames(client_.shownLibrary());
    tab_ = 0;
    // Fresh boxes keep text and ticks from an earlier showing from reaching the new songs.
    boxes_ = {};
    selectedCount_ = 0;
    // The first song is selected alone so that showBoxes fills the boxes with its values.
    // Selecting all of them next leaves that text in place, which is what a ticked box then offers
    // to every song.
    selectRows({0});
    if (entries_.size() > 1) {
        std::vector<int> rows(entries_.size());
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i] = static_cast<int>(i);
        selectRows(rows);
    }
    applyEnabled_ = false;
    return true;
}

// Used for the first load and for reload. Setting loaded equal to values marks the entry as having
// no unsaved edits, so a reload drops edits already committed to it.
void TagEditorModel::loadEntry(Entry& entry)
{
    Song& song = *entry.song;
    entry.fileName = std::u16string(song.fileName());
    entry.path = song.fullPath();
    entry.notWritable = !isWritableSongFile(entry.path);
    const std::unique_ptr<MediaFile> mf = createMediaFile(entry.path, false, client_.settings.tags);
    // A file that cannot be opened as media keeps the values the entry had, empty on a first load,
    // and its boxes are disabled.
    if (!mf) {
        entry.notWritable = true;
        return;
    }
    entry.values = readValues(*mf);
    entry.loaded = entry.values;
    // A song whose record disagrees with its file is queued here, and the next applyChanges
    // refreshes it even if nothing is written. A reload may queue it twice; duplicates are removed
    // there.
    if (const Library* library = client_.shownLibrary()) {
        if (differsFromRecord(*library, song, entry.values))
            songsToRefresh_.push_back(&song);
    }
}

// Walks entries_ rather than songs, so given songs that are not in the panel are ignored. stopped
// is set only when the user stops the loading; entries not reached keep what they held.
void TagEditorModel::loadTags(const std::vector<Song*>& songs, bool allSongs, bool& stopped)
{
    const int total = static_cast<int>(songs.size());
    runBehindProgress(kLoadingTitle.text(), total, [&](ProgressSink* progress) {
        try {
            int k = 0;
            for (Entry& entry : entries_) {
                if (!allSongs && std::find(songs.begin(), songs.end(), entry.song) == songs.end())
                    continue;
                if (progress)
                    progress->setLine(progressCountLine(kLoadingLine, k, total), 0, false);
                ++k;
                if (progress && progress->stopRequested()) {
                    stopped = true;
                    break;
                }
                loadEntry(entry);
            }
        } catch (...) {
            logError(u"doLoadTags");
        }
    });
}

void TagEditorModel::reload(const std::vector<Song*>& songs)
{
    const std::vector<int> rows = selectedRows();
    bool stopped = false;
    loadTags(songs, false, stopped);
    // The boxes show the reloaded values of the selection, nothing committed over them.
    for (Box& b : boxes_)
        b.edited = false;
    selectRows(rows);
}

std::vector<int> TagEditorModel::selectedRows() const
{
    std::vector<int> rows;
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].selected)
            rows.push_back(static_cast<int>(i));
    return rows;
}

// Relies on selectedCount_ being up to date. With several songs selected the caller passes null,
// which disables the boxes but leaves their text; with none selected the text is cleared.
void TagEditorModel::showBoxes(const Entry* entry)
{
    const bool enabled = entry && !entry->notWritable;
    for (int f = 0; f < kTagFieldCount; ++f) {
        Box& b = boxes_[static_cast<size_t>(f)];
        if (selectedCount_ <= 1) {
            const std::u16string& value = entry ? entry->values[static_cast<size_t>(f)] : u"";
            b.text = f == kTagLyrics ? lyricsForBox(value) : value;
        }
        b.enabled = enabled;
        b.edited = false;
    }
}

void TagEditorModel::refreshChecks()
{
    for (int f = 0; f < kTagFieldCount; ++f) {
        Box& b = boxes_[static_cast<size_t>(f)];
        if (!tagFieldHasCheckBox(f)) {
            b.check = Check::Hidden;
            continue;
        }
        const bool shown = selectedCount_ >= 2 && tagFieldTab(f) == tab_;
        // A tick survives a change of tab, so its field is still committed while out of sight.
        // Other check boxes show only on their own tab.
        if (b.check == Check::Ticked && selectedCount_ >= 2)
            continue;
        b.check = shown ? Check::Shown : Check::Hidden;
    }
}

// The commit must come before the selected flags change, or the typed text would go into the newly
// selected songs. Rows out of range are skipped and repeated rows do no harm.
void TagEditorModel::selectRows(const std::vector<int>& rows)
{
    commitValues();
    for (Entry& entry : entries_)
        entry.selected = false;
    for (const int row : rows)
        if (row >= 0 && static_cast<size_t>(row) < entries_.size())
            entries_[static_cast<size_t>(row)].selected = true;
    const std::vector<int> selected = selectedRows();
    selectedCount_ = static_cast<int>(selected.size());
    // Hides every check box first, because refreshChecks would otherwise carry a tick over to the
    // new selection.
    for (Box& b : boxes_)
        b.check = Check::Hidden;
    if (selectedCount_ == 0) {
        showBoxes(nullptr);
        info_ = kNoneSelected.text();
    } else if (selectedCount_ == 1) {
        const Entry& entry = entries_[static_cast<size_t>(selected[0])];
        showBoxes(&entry);
        info_ = formatLocalized(kPathLine, entry.path);
    } else {
        showBoxes(nullptr);
        info_ = kMultipleSelected.text();
    }
    refreshChecks();
}

bool TagEditorModel::boxVisible(int field) const
{
    return tagFieldTab(field) == tab_;
}

void TagEditorModel::setTab(int tab)
{
    if (tab < 0 || tab > 2 || tab == tab_)
        return;
    tab_ = tab;
    refreshChecks();
}

bool TagEditorModel::boxDiffersFromSelected(int field) const
{
    const Box& b = boxes_[static_cast<size_t>(field)];
    if (!b.enabled)
        return false;
    for (const Entry& entry : entries_) {
        if (!entry.selected)
            continue;
        const std::u16string& value = entry.values[static_cast<size_t>(field)];
        // Lyrics are compared in box form; otherwise CR LF in the file's text would look like an
        // edit.
        if (field == kTagLyrics ? lyricsForBox(value) != b.text : value != b.text)
            return true;
    }
    return false;
}

// Text for a disabled box is dropped. Apply is only switched on here, never off, so typing the old
// text back leaves it on until a save works it out again.
void TagEditorModel::typeText(int field, std::u16string text)
{
    if (field < 0 || field >= kTagFieldCount)
        return;
    Box& b = boxes_[static_cast<size_t>(field)];
    if (!b.enabled)
        return;
    b.text = field == kTagLyrics ? lyricsForBox(text) : std::move(text);
    b.edited = true;
    if (!applyEnabled_ && boxDiffersFromSelected(field))
        applyEnabled_ = true;
}

// A tick enables the box and counts as an edit, so the text already shown is committed even if
// nothing is typed: with three songs selected and "Jazz" in the genre box, ticking it gives all
// three "Jazz". Clearing the tick disables the box and withdraws the edit, but values committed
// earlier stay.
void TagEditorModel::toggleCheck(int field)
{
    if (!tagFieldHasCheckBox(field))
        return;
    Box& b = boxes_[static_cast<size_t>(field)];
    if (b.check == Check::Hidden)
        return;
    const bool tick = b.check != Check::Ticked;
    b.check = tick ? Check::Ticked : Check::Shown;
    b.enabled = tick;
    b.edited = tick;
    applyEnabled_ = true;
}

// Changes entries only, not files. The edited marks are left set, so a second call writes the same
// text again with no further effect.
void TagEditorModel::commitValues()
{
    for (Entry& entry : entries_) {
        if (!entry.selected)
            continue;
        for (int f = 0; f < kTagFieldCount; ++f) {
            const Box& b = boxes_[static_cast<size_t>(f)];
            if (!b.enabled || !b.edited)
                continue;
            std::u16string& value = entry.values[static_cast<size_t>(f)];
            if (f == kTagLyrics) {
                // Unchanged text keeps the song's own line breaks.
                if (lyricsForBox(value) != b.text)
                    value = lyricsFromBox(b.text, entry.loaded[kTagLyrics]);
            } else {
                value = b.text;
            }
        }
    }
}

bool TagEditorModel::hasUnsavedEdits() const
{
    return std::any_of(entries_.begin(), entries_.end(),
                       [](const Entry& e) { return e.values != e.loaded; });
}

// Handles an edit that changes only the spelling of a name, such as its case where the name rules
// ignore that. The shared library record is renamed in place, so every song that refers to it
// shows the new spelling.
void TagEditorModel::respell(Entry& entry, const TagFieldValues& fileValues)
{
    Library* library = client_.shownLibrary();
    if (!library)
        return;
    bool genres = false, artists = false, albums = false;
    {
        AnalysisLockGuard lock(library->analysisLock());
        const std::u16string& genre = entry.values[kTagGenre];
        if (!genre.empty() && genre != fileValues[kTagGenre] &&
            !genreNameDiffers(fileValues[kTagGenre], genre)) {
            if (Genre* record = library->findGenre(genre); record && record->name != genre) {
                record->name = fitToCacheField(genre);
                genres = true;
            }
        }
        const std::u16string& artist = entry.values[kTagArtist];
        // The artist is skipped when the library tells names apart exactly, since another spelling
        // is then another artist. Otherwise a leading article is left out of the comparison on
        // both sides.
        if (!library->exactNames() && !artist.empty() && artist != fileValues[kTagArtist] &&
            compareNames(skipLeadingArticle(fileValues[kTagArtist]), skipLeadingArticle(artist)) ==
                0) {
            if (Artist* record = library->findArtist(artist); record && record->name != artist) {
                record->name = fitToCacheField(artist);
                artists = true;
            }
        }
        const std::u16string& album = entry.values[kTagAlbum];
        // Unlike genre and artist, the album is compared with the song's own record rather than
        // with the file's former value.
        if (Album* record = entry.song->album(); record && !album.empty() &&
                                                 record->name != album &&
                                                 !albumNameDiffers(record->name, album)) {
            record->name = fitToCacheField(album);
            albums = true;
        }
        if (genres || artists || albums)
            library->touch(false);
    }
    if (!(genres || artists || albums))
        return;
    // The posted call may run after this method has returned, so it captures the client pointer
    // and the flags by value. The view is looked up when the call runs, because there may be none
    // by then.
    MusicClient* client = &client_;
    client_.queue().post([client, genres, artists, albums] {
        if (ClientView* view = client->view()) {
            if (genres)
                view->listRedraw(ViewList::Genres);
            if (artists)
                view->listRedraw(ViewList::Artists);
            if (albums)
                view->listRedraw(ViewList::Albums);
        }
    });
}

// Returns true only when the file was written. Only fields edited in the panel are set, so a tag
// that another program changed since loading survives unless it was edited here too.
bool TagEditorModel::saveEntry(Entry& entry, std::vector<std::u16string>& failed)
{
    std::array<bool, kTagFieldCount> edited{};
    bool anyEdited = false;
    for (size_t f = 0; f < edited.size(); ++f) {
        edited[f] = entry.values[f] != entry.loaded[f];
        anyEdited = anyEdited || edited[f];
    }
    // A song without an edit is not opened: nothing loaded can overwrite a newer tag.
    if (!anyEdited)
        return false;
    const std::unique_ptr<MediaFile> mf = createMediaFile(entry.path, false, client_.settings.tags);
    if (!mf) {
        failed.push_back(entry.path);
        return false;
    }
    const TagFieldValues fileValues = readValues(*mf);
    bool changed = false;
    for (int f = 0; f < kTagFieldCount; ++f) {
        const size_t i = static_cast<size_t>(f);
        if (edited[i] && entry.values[i] != fileValues[i] && setValue(*mf, f, entry.values[i]))
            changed = true;
    }
    // The file may already hold the edited text: loaded "A", edited to "B", and "B" written
    // elsewhere meanwhile. Nothing is written then, and the entry counts as saved.
    if (!changed) {
        entry.loaded = entry.values;
        return false;
    }
    Song& song = *entry.song;
    {
        // The flag marks the song for the length of the write. The lock guards only the change of
        // the flag and is released before the slow file work.
        AnalysisLockGuard lock(client_.analysisLock());
        song.flags |= SongFlag::kWritingTags;
    }
    bool saved = false;
    try {
        // Writability is checked again because it may have changed since loading. A throw is
        // caught here so that the flag is still cleared below and the path is reported as failed.
        saved = !entry.notWritable && isWritableSongFile(entry.path) && mf->saveChanges();
    } catch (...) {
        logError(u"TagWriter::saveChanges");
    }
    {
        AnalysisLockGuard lock(client_.analysisLock());
        song.flags &= ~SongFlag::kWritingTags;
    }
    // loaded stays as it was, so the edit remains unsaved and Apply stays on for another try.
    if (!saved) {
        failed.push_back(entry.path);
        return false;
    }
    respell(entry, fileValues);
    entry.loaded = entry.values;
    songsToRefresh_.push_back(&song);
    return true;
}

// A stop takes effect between songs, not in the middle of a write. The songs not reached keep
// their edits, which hasUnsavedEdits then finds.
void TagEditorModel::saveAll(std::vector<std::u16string>& failed)
{
    const int total = static_cast<int>(entries_.size());
    runBehindProgress(kSavingTitle.text(), total, [&](ProgressSink* progress) {
        try {
            for (int i = 0; i < total; ++i) {
                if (progress) {
                    progress->setLine(progressCountLine(kSavingLine, i, total), 0, false);
                    if (progress->stopRequested())
                        break;
                }
                saveEntry(entries_[static_cast<size_t>(i)], failed);
            }
        } catch (...) {
            logError(u"doApply");
        }
    });
}

void TagEditorModel::applyChanges()
{
    commitValues();
    std::vector<std::u16string> failed;
    saveAll(failed);
    applyEnabled_ = hasUnsavedEdits();
    if (!failed.empty()) {
        std::u16string paths;
        for (const std::u16string& path : failed)
            paths += path + u"\n";
        // Nine failed paths go into a message; ten or more go to the long report if the hook is
        // set.
        if (failed.size() < 10 || !hooks.showLongReport)
            client_.showMessage(kErrorWriting.text() + u"\n\n" + paths);
        else
            hooks.showLongReport(kErrorWriting.text(), paths);
    }
    if (!songsToRefresh_.empty()) {
        std::vector<Song*> songs;
        // The swap empties the queue before the refresh starts, so the same songs are not handed
        // over again by the next apply. A song found out of step at loading and then saved is
        // queued twice; sorting brings equal pointers together for unique to drop.
        songs.swap(songsToRefresh_);
        std::sort(songs.begin(), songs.end());
        songs.erase(std::unique(songs.begin(), songs.end()), songs.end());
        // The library reads them again and every pane follows: an artist, album or genre
        // that the edit made is listed at once.
        if (hooks.startRefresh)
            hooks.startRefresh(songs, true);
        else
            client_.analysis().startRefresh(songs, true);
    }
}

// The commit happens even when no hook is set, so typed text is in the entries either way. Nothing
// is saved to the files first.
void TagEditorModel::openAdvanced()
{
    commitValues();
    std::vector<Song*> songs;
    for (const Entry& entry : entries_)
        if (entry.selected)
            songs.push_back(entry.song);
    if (hooks.openAdvanced)
        hooks.openAdvanced(songs);
}

std::u16string TagEditorModel::listCaption() const
{
    return entries_.size() == 1 ? kOneFileCaption.text() : kFilesCaption.text();
}

} // namespace sonavix
