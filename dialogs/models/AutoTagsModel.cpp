/*
 * Builds a table of proposed tag values or file targets for a set of songs, lets the user mark,
 * edit, sort and delete its rows, and then carries them out. open() fills the table,
 * applyPattern() rebuilds it from the pattern text, and applyChanges() runs applyTags() or
 * applyFiles() behind a progress dialog before finishApply() reports the outcome. A row holds its
 * song's path, not a pointer, so the song is looked up again under the analysis lock when it is
 * needed. The mode decides which columns exist, what a row means and which of the two paths runs.
 */
#include "dialogs/models/AutoTagsModel.h"

#include "controller/AnalysisStart.h"
#include "controller/BrowsePanes.h"
#include "controller/MusicClient.h"
#include "controller/PostedMessageQueue.h"
#include "controller/Preferences.h"
#include "controller/SongList.h"
#include "dialogs/models/BehindProgress.h"
#include "dialogs/models/TagEditorModel.h"
#include "library/Album.h"
#include "library/AnalysisLock.h"
#include "library/Artist.h"
#include "library/Library.h"
#include "library/Song.h"
#include "library/SongField.h"
#include "library/core/ApplicationLog.h"
#include "library/core/NameRules.h"
#include "library/text/LocaleFormat.h"
#include "library/text/LocalizedText.h"
#include "platform/FileDescriptor.h"
#include "platform/ProgramFolder.h"
#include "platform/SettingsStore.h"
#include "platform/Text.h"
#include "players/OtherPrograms.h"
#include "tags/FileOrganising.h"
#include "tags/MediaFile.h"
#include "tags/MediaFileFactory.h"
#include "tags/ProgressSink.h"
#include "tags/SongLookup.h"

#include <algorithm>
#include <ctime>
#include <memory>
#include <numeric>
#include <unistd.h>

namespace sonavix {

namespace {

// One and many are separate texts, because statusText picks a whole sentence by count instead of
// building the plural itself.
const LocalizedText kSelectedSong(40367);
const LocalizedText kSelectedSongs(40368);
const LocalizedText kOneChangeOneSong(40520);
const LocalizedText kOneChangeSongs(40521);
const LocalizedText kChangesOneSong(40522);
const LocalizedText kChangesSongs(40523);
const LocalizedText kOneFileMatches(40575);
const LocalizedText kFilesMatch(40576);
const LocalizedText kRelativePath(40547);
const LocalizedText kInvalidPattern(42043);
const LocalizedText kInvalidSource(42044);
const LocalizedText kCopyingLine(42037);
const LocalizedText kCopyingTitle(42038);
const LocalizedText kRenamingLine(42039);
const LocalizedText kRenamingTitle(42040);
const LocalizedText kMovingLine(42041);
const LocalizedText kMovingTitle(42042);
const LocalizedText kSavingLine(40156);
const LocalizedText kSavingTitle(40157);
const LocalizedText kErrorWriting(40160);
const LocalizedText kUnableToCopy(40535);
const LocalizedText kUnableToMove(40536);

// Indexed by column, so the length must match what autoTagsColumnCount returns for the mode: five
// here, three for the file captions.
constexpr int kTagCaptions[] = {40514, 40515, 40516, 40517, 40518};
// The 0 marks a column without a caption; autoTagsColumnCaption turns it into an empty string.
constexpr int kFileCaptions[] = {0, 40532, 40533};

// The key of the help site in the settings store.
constexpr std::string_view kHelpSiteKey = "HelpSite";

// Null when there is no library or no song has the path. Callers hold the analysis lock around the
// lookup.
Song* songAtPath(const Library* library, std::u16string_view path)
{
    return library ? findSongByPath(*library, path) : nullptr;
}

// Only the letters A to Z of the text are folded, so the ending must be passed in lower case:
// "Name.%EXT" ends with "%ext", but an ending given as "%EXT" would match nothing.
bool endsWithIgnoringCase(std::u16string_view text, std::u16string_view end)
{
    if (text.size() < end.size())
        return false;
    // After this cut both strings have the same length, so one index serves both in the loop.
    text.remove_prefix(text.size() - end.size());
    for (size_t i = 0; i < end.size(); ++i) {
        const char16_t a = text[i] >= u'A' && text[i] <= u'Z' ? text[i] + 32 : text[i];
        if (a != end[i])
            return false;
    }
    return true;
}

// Gives the folder without a closing slash: "/music/a.mp3" gives "/music", "/a.mp3" gives "/", and
// a name without a slash gives an empty string.
std::u16string folderOf(std::u16string_view path)
{
    const size_t slash = path.rfind(u'/');
    if (slash == std::u16string_view::npos)
        return {};
    return std::u16string(path.substr(0, slash == 0 ? 1 : slash));
}

// Passes on the setter's own result, and false for a field that has no setter here. applyTags
// saves the file only when at least one call returned true.
bool setTagField(MediaFile& mf, SongField field, const std::u16string& value)
{
    switch (field) {
    case SongField::Album:
        return mf.setAlbum(value);
    case SongField::Artist:
        return mf.setArtist(value);
    case SongField::Title:
        return mf.setTitle(value);
    case SongField::Track:
        return mf.setTrackText(value);
    case SongField::Year:
        return mf.setYearText(value);
    case SongField::Genre:
        return mf.setGenre(value);
    case SongField::Composer:
        return mf.setComposer(value);
    case SongField::Conductor:
        return mf.setConductor(value);
    case SongField::Orchestra:
        return mf.setOrchestra(value);
    case SongField::Lyricist:
        return mf.setLyricist(value);
    default:
        return false;
    }
}

// Takes the analysis lock itself, so it is called outside the callers' own lock scopes. A null
// song is ignored, which lets applyFiles pass null when it is copying.
void setWritingFlag(AnalysisLock& analysisLock, Song* song, bool on)
{
    if (!song)
        return;
    AnalysisLockGuard lock(analysisLock);
    if (on)
        song->flags |= SongFlag::kWritingTags;
    else
        song->flags &= ~SongFlag::kWritingTags;
}

void logError(std::u16string_view context)
{
    writeLog(std::time(nullptr), u"Error in " + std::u16string(context));
}

} // namespace

// Keeps the history newest first and without duplicates: with A, B, C stored, using B again gives
// B, A, C. Empty text is not stored, and entries beyond kHistoryLength drop off the old end.
void rememberPattern(std::vector<std::u16string>& history, const std::u16string& text)
{
    if (text.empty() || (!history.empty() && history.front() == text))
        return;
    const auto found = std::find(history.begin(), history.end(), text);
    if (found != history.end())
        history.erase(found);
    history.insert(history.begin(), text);
    if (history.size() > AutoTagsSettings::kHistoryLength)
        history.resize(AutoTagsSettings::kHistoryLength);
}

// Also the upper bound that captions and sorting check a column against.
int autoTagsColumnCount(AutoTagsMode mode)
{
    return mode == AutoTagsMode::Tags ? 5 : 3;
}

std::u16string autoTagsColumnCaption(AutoTagsMode mode, int column)
{
    if (column < 0 || column >= autoTagsColumnCount(mode))
        return {};
    const int id = mode == AutoTagsMode::Tags ? kTagCaptions[column] : kFileCaptions[column];
    return id ? LocalizedText(id).text() : std::u16string();
}

int autoTagsEditableColumn(AutoTagsMode mode)
{
    return mode == AutoTagsMode::Tags ? kColumnNewValue : kColumnNewFile;
}

std::u16string proposalFieldCaption(SongField field)
{
    const int id = songFieldCaptionId(field);
    return id ? LocalizedText(id).text() : std::u16string();
}

// Only the sign of the result counts. Columns that have nothing to compare return 0, so a stable
// sort leaves their rows in place. Unchecked rows come before checked ones in ascending order.
int compareProposals(const TagProposal& a, const TagProposal& b, int column, AutoTagsMode mode)
{
    if (mode == AutoTagsMode::Files) {
        if (column == kColumnOldFile)
            return compareNames(a.path, b.path);
        if (column == kColumnNewFile)
            return compareNames(a.newValue, b.newValue);
        return 0;
    }
    switch (column) {
    case kColumnApply:
        return (a.checked ? 1 : 0) - (b.checked ? 1 : 0);
    case kColumnFile:
        return compareNames(a.fileName, b.fileName);
    case kColumnField:
        // Compares the captions as shown, so the order follows the language of the interface and
        // not the order of the enum.
        return compareNames(proposalFieldCaption(a.field), proposalFieldCaption(b.field));
    case kColumnOldValue:
        return compareNames(a.oldValue, b.oldValue);
    case kColumnNewValue:
        return compareNames(a.newValue, b.newValue);
    default:
        return 0;
    }
}

// Makes one Files row per song with an empty new path, for the user to fill in; applyFiles skips
// rows that are still empty. The Album field is only a filler, as Files mode does not read it.
std::vector<TagProposal> currentPathProposals(AnalysisLock& analysisLock,
                                              const std::vector<Song*>& songs)
{
    std::vector<TagProposal> proposals;
    proposals.reserve(songs.size());
    AnalysisLockGuard lock(analysisLock);
    for (const Song* song : songs)
        proposals.push_back(
            {song->fullPath(), std::u16string(song->fileName()), SongField::Album, {}, {}, 1});
    return proposals;
}

// The minimum wins over the screen. On a screen smaller than the minimum, the inner max raises the
// upper limit to the minimum, so the result is exactly the minimum.
void clampAutoTagsSize(int& width, int& height, int screenWidth, int screenHeight)
{
    width = std::max(kAutoTagsMinWidth, std::min(width, std::max(screenWidth, kAutoTagsMinWidth)));
    height =
        std::max(kAutoTagsMinHeight, std::min(height, std::max(screenHeight, kAutoTagsMinHeight)));
}

AutoTagsModel::AutoTagsModel(MusicClient& client)
    : client_(client), settings_(client.preferencesFile().preferences().layout)
{
}

// Resets everything left from the last opening and puts the newest remembered patterns into the
// text fields. In Tags mode the given rows stay as they are until a pattern is applied.
void AutoTagsModel::open(const std::vector<Song*>& songs, std::vector<TagProposal> proposals,
                         AutoTagsMode mode)
{
    ++openCount_;
    mode_ = mode;
    songs_ = songs;
    proposals_ = std::move(proposals);
    renameOnly_ = false;
    matching_ = 0;
    // No column has this number, so the first sort after opening is ascending whichever column is
    // chosen.
    sortColumn_ = -1;
    sortAscending_ = true;
    const auto& history =
        mode == AutoTagsMode::Tags ? settings_.tagPatternHistory : settings_.filePatternHistory;
    patternText = history.empty() ? std::u16string() : history.front();
    sourceText = settings_.sourcePatternHistory.empty() ? std::u16string()
                                                        : settings_.sourcePatternHistory.front();
    // Must follow the setting of patternText, which applyPattern reads. If the pattern is
    // accepted, the rows it builds replace the ones passed in; without a history the passed rows
    // stay.
    if (mode == AutoTagsMode::Files && !history.empty())
        applyPattern();
}

// The text enters the history before it is checked, so a rejected pattern can be picked again and
// corrected. Empty text is neither stored nor applied and returns false without a message.
bool AutoTagsModel::applyPattern()
{
    if (mode_ == AutoTagsMode::Files) {
        rememberPattern(settings_.filePatternHistory, patternText);
        return !patternText.empty() && applyFilePattern(wideToUtf8(patternText));
    }
    rememberPattern(settings_.tagPatternHistory, patternText);
    return !patternText.empty() && applyTagPattern(wideToUtf8(patternText));
}

// Rebuilds the rows from a pattern that must not be empty, which applyPattern ensures. Both
// refusals return before the rows are cleared, so a bad pattern leaves the old table standing.
bool AutoTagsModel::applyFilePattern(const std::string& given)
{
    // The keys are checked once, against the first song, so the user sees one message and not one
    // per song.
    if (!songs_.empty() && !listPatternKeys(given, *songs_.front())) {
        client_.showMessage(kInvalidPattern.text());
        return false;
    }
    std::string pattern = given;
    const std::u16string wide = utf8ToWide(pattern);
    // A pattern that does not end in one of these keys gets the extension key added, so that the
    // file keeps its type: "New" becomes "New.%ext", while "New.%EXT" is left alone.
    if (!endsWithIgnoringCase(wide, u"%ext") && !endsWithIgnoringCase(wide, u"%f") &&
        !endsWithIgnoringCase(wide, u"%file"))
        pattern += ".%ext";
    // Three forms are told apart: "/music/New" is a full target path, "New" renames within the
    // song's own folder, and "sub/New" is refused as relative.
    const bool fullPath = pattern.front() == '/';
    if (!fullPath && pattern.find('/') != std::string::npos) {
        client_.showMessage(kRelativePath.text());
        return false;
    }
    // Kept for applyChanges, which words its title by it, and for applyFiles, which does not
    // regroup albums after a mere rename.
    renameOnly_ = !fullPath;
    proposals_.clear();
    matching_ = 0;
    for (Song* song : songs_) {
        bool complete = true;
        // A bare name is written alone and joined to the folder: the folder's own text is
        // no pattern, so a '%' in a folder name stays as it is.
        std::u16string target = cleanFileName(pattern, *song, complete, true);
        // A song for which the pattern cannot be completed gets no row and is not counted as
        // matching either.
        if (!complete || target.empty())
            continue;
        if (renameOnly_) {
            std::u16string folder(song->folder());
            // Adds the slash only where it is missing, so "/music" and "/music/" both lead to
            // "/music/New.mp3".
            if (folder.empty() || folder.back() != u'/')
                folder += u'/';
            target = folder + target;
        }
        const std::u16string path = song->fullPath();
        // The file already has the wanted path. It is counted for statusText instead of becoming a
        // row that would move a file onto itself.
        if (target == path) {
            ++matching_;
            continue;
        }
        proposals_.push_back(
            {path, std::u16string(song->fileName()), SongField::Album, {}, std::move(target), 1});
    }
    return true;
}

// Works with one or two patterns: with showSource on, the source text is checked and used together
// with the pattern, otherwise the pattern is used alone. A refused source returns before the old
// rows are cleared.
bool AutoTagsModel::applyTagPattern(const std::string& pattern)
{
    std::string source;
    if (settings_.showSource) {
        rememberPattern(settings_.sourcePatternHistory, sourceText);
        source = wideToUtf8(sourceText);
        if (!songs_.empty() && !listPatternKeys(source, *songs_.front())) {
            client_.showMessage(kInvalidSource.text());
            return false;
        }
    }
    // The calls below add to the same vector song by song, so it has to be emptied once before the
    // loop.
    proposals_.clear();
    matching_ = 0;
    for (Song* song : songs_) {
        if (settings_.showSource)
            buildPatternFileName(*song, source, pattern, proposals_, settings_.ignoreCase,
                                 settings_.ignoreWhitespace);
        else
            parseSourcePattern(*song, pattern, proposals_, settings_.ignoreCase,
                               settings_.ignoreWhitespace);
    }
    return true;
}

// Files mode shows only how many files already match, and nothing when none do. Tags mode counts
// all rows, checked or not: 1 row for 5 songs uses the "one change" text with 5, 3 rows for 1 song
// uses the "one song" text with 3, and 3 rows for 5 songs puts in both numbers.
std::u16string AutoTagsModel::statusText() const
{
    const int p = static_cast<int>(proposals_.size());
    const int s = static_cast<int>(songs_.size());
    if (mode_ == AutoTagsMode::Files) {
        if (matching_ == 0)
            return {};
        return matching_ == 1 ? kOneFileMatches.text()
                              : formatLocalized(kFilesMatch, formatInteger(matching_));
    }
    if (p == 0)
        return s == 1 ? u"1 " + kSelectedSong.text()
                      : formatInteger(s) + u" " + kSelectedSongs.text();
    if (p == 1)
        return s == 1 ? kOneChangeOneSong.text()
                      : formatLocalized(kOneChangeSongs, formatInteger(s));
    return s == 1 ? formatLocalized(kChangesOneSong, formatInteger(p))
                  : progressCountLine(kChangesSongs, p, s);
}

// A row outside the table gives empty text. So does the apply column, whose state is a mark and
// not a text.
std::u16string AutoTagsModel::cellText(int row, int column) const
{
    if (row < 0 || static_cast<size_t>(row) >= proposals_.size())
        return {};
    const TagProposal& p = proposals_[static_cast<size_t>(row)];
    if (mode_ == AutoTagsMode::Files)
        return column == kColumnOldFile   ? p.path
               : column == kColumnNewFile ? p.newValue
                                          : std::u16string();
    switch (column) {
    case kColumnFile:
        return p.fileName;
    case kColumnField:
        return proposalFieldCaption(p.field);
    case kColumnOldValue:
        return p.oldValue;
    case kColumnNewValue:
        return p.newValue;
    default:
        return {};
    }
}

// Rows outside the table are ignored here, so setMarks can pass its list on unchecked.
void AutoTagsModel::setMark(int row, bool checked)
{
    if (row >= 0 && static_cast<size_t>(row) < proposals_.size())
        proposals_[static_cast<size_t>(row)].checked = checked ? 1 : 0;
}

// Checks the range itself because it reads the old mark before calling setMark. A row listed twice
// is toggled twice and ends as it began.
void AutoTagsModel::toggleMarks(const std::vector<int>& rows)
{
    for (const int row : rows)
        if (row >= 0 && static_cast<size_t>(row) < proposals_.size())
            setMark(row, !proposals_[static_cast<size_t>(row)].checked);
}

void AutoTagsModel::setMarks(const std::vector<int>& rows, bool checked)
{
    for (const int row : rows)
        setMark(row, checked);
}

void AutoTagsModel::selectAll()
{
    for (TagProposal& p : proposals_)
        p.checked = 1;
}

void AutoTagsModel::clearAll()
{
    for (TagProposal& p : proposals_)
        p.checked = 0;
}

bool AutoTagsModel::applyEnabled() const
{
    return std::any_of(proposals_.begin(), proposals_.end(),
                       [](const TagProposal& p) { return p.checked; });
}

bool AutoTagsModel::selectAllEnabled() const
{
    return std::any_of(proposals_.begin(), proposals_.end(),
                       [](const TagProposal& p) { return !p.checked; });
}

// Clearing and applying need the same thing: at least one checked row.
bool AutoTagsModel::clearAllEnabled() const
{
    return applyEnabled();
}

// Deletes from the bottom up, since erasing a row moves the later ones up. Rows 3, 1, 1 become 1,
// 3; row 3 goes first, then row 1. Erasing 1 first would put the old row 4 at position 3.
void AutoTagsModel::deleteRows(std::vector<int> rows)
{
    std::sort(rows.begin(), rows.end());
    // Without this a row named twice would be erased twice, taking its neighbour with it.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        if (*it >= 0 && static_cast<size_t>(*it) < proposals_.size())
            proposals_.erase(proposals_.begin() + *it);
}

// Any text is accepted, and the row's mark is not touched. After an empty text, applyFiles skips
// the row, while applyTags hands the empty value to the tag.
bool AutoTagsModel::editNewValue(int row, std::u16string text)
{
    if (row < 0 || static_cast<size_t>(row) >= proposals_.size())
        return false;
    proposals_[static_cast<size_t>(row)].newValue = std::move(text);
    return true;
}

// Searches anew on each call, so the answer is null once the song has left the shown library or
// its path has changed.
Song* AutoTagsModel::songOfRow(int row) const
{
    if (row < 0 || static_cast<size_t>(row) >= proposals_.size())
        return nullptr;
    AnalysisLockGuard lock(client_.analysisLock());
    return songAtPath(client_.shownLibrary(), proposals_[static_cast<size_t>(row)].path);
}

bool AutoTagsModel::playRow(int row)
{
    Song* song = songOfRow(row);
    if (!song)
        return false;
    client_.playSong(song);
    return true;
}

// Sorts the rows and returns the new position of each old row, which lets a selection follow its
// rows. Values c, a, b sorted ascending give the order 1, 2, 0 and the result 2, 0, 1. A bad
// column returns an empty vector and changes nothing.
std::vector<int> AutoTagsModel::sortByColumn(int column)
{
    if (column < 0 || column >= autoTagsColumnCount(mode_))
        return {};
    // Sorting by the same column again turns the direction round; another column starts ascending.
    if (column == sortColumn_) {
        sortAscending_ = !sortAscending_;
    } else {
        sortColumn_ = column;
        sortAscending_ = true;
    }
    std::vector<int> order(proposals_.size());
    std::iota(order.begin(), order.end(), 0);
    // Descending order tests for c > 0 instead of reversing the sorted list, so rows that compare
    // equal keep their relative order in both directions.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const TagProposal& pa = proposals_[static_cast<size_t>(a)];
        const TagProposal& pb = proposals_[static_cast<size_t>(b)];
        const int c = compareProposals(pa, pb, column, mode_);
        return sortAscending_ ? c < 0 : c > 0;
    });
    std::vector<TagProposal> sorted;
    sorted.reserve(order.size());
    std::vector<int> newRow(order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        // Each index occurs once in order, so no row is moved from twice.
        sorted.push_back(std::move(proposals_[static_cast<size_t>(order[i])]));
        newRow[static_cast<size_t>(order[i])] = static_cast<int>(i);
    }
    proposals_ = std::move(sorted);
    return newRow;
}

// With fewer than two rows selected, or in Files mode, the entries concern the clicked row and
// there are none if its song is not found. Otherwise they set or clear the marks of the selection.
std::vector<AutoTagsModel::MenuEntry> AutoTagsModel::contextMenu(const std::vector<int>& selected,
                                                                 int clickedRow) const
{
    std::vector<MenuEntry> entries;
    if (selected.size() < 2 || mode_ == AutoTagsMode::Files) {
        if (!songOfRow(clickedRow))
            return entries;
        // Offered only while the main library is the one shown.
        if (client_.shownLibrary() == client_.mainLibrary())
            entries.push_back(MenuEntry::OpenFileLocation);
        if (hooks.showSongProperties)
            entries.push_back(MenuEntry::SongInformation);
        return entries;
    }
    // A mixed selection sets both, and then both entries appear. An entry that would change no row
    // is left out.
    bool anyChecked = false, anyUnchecked = false;
    for (const int row : selected) {
        if (row < 0 || static_cast<size_t>(row) >= proposals_.size())
            continue;
        (proposals_[static_cast<size_t>(row)].checked ? anyChecked : anyUnchecked) = true;
    }
    if (anyUnchecked)
        entries.push_back(MenuEntry::SelectAll);
    if (anyChecked)
        entries.push_back(MenuEntry::ClearAll);
    return entries;
}

// Builds the menu again and runs only what it offers for this selection, so the cases below rest
// on the checks made in contextMenu. False means that nothing was run or that the desktop call
// reported failure.
bool AutoTagsModel::runMenuEntry(MenuEntry entry, const std::vector<int>& selected, int clickedRow)
{
    const std::vector<MenuEntry> offered = contextMenu(selected, clickedRow);
    if (std::find(offered.begin(), offered.end(), entry) == offered.end())
        return false;
    switch (entry) {
    case MenuEntry::OpenFileLocation: {
        Song* song = songOfRow(clickedRow);
        // The folder is copied under the lock and opened after its release, so the lock is not
        // held while the desktop starts another program.
        std::u16string folder;
        {
            AnalysisLockGuard lock(client_.analysisLock());
            folder = std::u16string(song->folder());
        }
        return hooks.openInDesktop ? hooks.openInDesktop(folder)
                                   : openWithDesktop(wideToUtf8(folder));
    }
    case MenuEntry::SongInformation:
        if (!hooks.showSongProperties)
            return false;
        hooks.showSongProperties(songOfRow(clickedRow));
        return true;
    case MenuEntry::SelectAll:
    case MenuEntry::ClearAll:
        setMarks(selected, entry == MenuEntry::SelectAll);
        return true;
    }
    return false;
}

// The default is the help folder next to the program. A missing closing slash is added because
// openHelp appends the page name directly; an empty stored value stays empty.
std::u16string AutoTagsModel::helpSite() const
{
    std::string site = client_.settings.store.value(kHelpSiteKey, programFolder() + "help/");
    if (!site.empty() && site.back() != '/')
        site += '/';
    return utf8ToWide(site);
}

bool AutoTagsModel::openHelp()
{
    const std::u16string page =
        helpSite() + (mode_ == AutoTagsMode::Tags ? u"tagfixing.html" : u"organize.html");
    return hooks.openInDesktop ? hooks.openInDesktop(page) : openPage(page);
}

// What one applying run did; the worker fills it, the UI thread reports it afterwards.
struct AutoTagsModel::ApplyOutcome {
    // May be null; stopped() is then false and line() does nothing.
    ProgressSink* progress = nullptr;
    // Songs whose tags were saved or whose file was moved, to be read again by finishApply.
    // Copying adds none.
    std::vector<Song*> changedSongs;
    // applyFiles fills this list and the next two together, so equal positions belong to the same
    // row. applyTags uses only this one.
    std::vector<std::u16string> failedNames;
    std::vector<Song*> failedSongs;
    std::vector<TagProposal> failedProposals;
    // The rows that become the table after a Tags run.
    std::vector<TagProposal> kept;
    // Set when moveSongRecord has put a song into another album, which calls for new statistics
    // and refreshed panes.
    bool albumsChanged = false;
    bool stopped() const { return progress && progress->stopRequested(); }
    void line(const LocalizedText& format, int done, int total) const
    {
        if (progress)
            progress->setLine(progressCountLine(format, done, total), 0, false);
    }
};

// Files mode carries out the rows whatever their marks; Tags mode needs at least one checked row
// to begin.
void AutoTagsModel::applyChanges()
{
    if (mode_ == AutoTagsMode::Tags && !applyEnabled())
        return;
    const bool copy = settings_.copyFiles;
    // Copying takes precedence over renaming, and renaming over moving; applyFiles picks its
    // progress line in the same order.
    const std::u16string title = mode_ == AutoTagsMode::Tags ? kSavingTitle.text()
                                 : copy                      ? kCopyingTitle.text()
                                 : renameOnly_               ? kRenamingTitle.text()
                                                             : kMovingTitle.text();
    ApplyOutcome outcome;
    // applyTags hands over its own list only at its very end. If an exception ends it early, this
    // full copy is what finishApply puts back, and the user loses no row.
    if (mode_ == AutoTagsMode::Tags)
        outcome.kept = proposals_;
    // The work writes to outcome by reference and finishApply reads it next, so the call must not
    // return before the work has ended.
    const bool ran = runBehindProgress(client_, title, static_cast<int>(proposals_.size()),
                                       [&](ProgressSink* progress) {
                                           outcome.progress = progress;
                                           // Whatever escapes is logged; what was done and what
                                           // failed so far is reported.
                                           try {
                                               if (mode_ == AutoTagsMode::Files)
                                                   applyFiles(outcome);
                                               else
                                                   applyTags(outcome);
                                           } catch (...) {
                                               logTrappedException(u"apply");
                                           }
                                       });
    if (ran)
        finishApply(outcome);
}

// Climbs from the folder towards its music folder and stops at the first folder that cannot be
// removed, since rmdir refuses one with content. For "/m/a/b" under the music folder "/m" it tries
// "/m/a/b", then "/m/a", and ends before "/m".
void AutoTagsModel::removeEmptyFoldersOf(const Library* library, const std::u16string& folder) const
{
    std::u16string musicFolder;
    if (library) {
        AnalysisLockGuard lock(library->analysisLock());
        for (const MusicFolder& m : library->musicFolders) {
            std::u16string root = m.path;
            while (root.size() > 1 && root.back() == u'/')
                root.pop_back();
            // The slash after the root's text must match too, otherwise "/music2" would count as
            // lying inside "/music". Of nested music folders the longest wins, so the climb ends
            // at the nearest one.
            if (folder == root ||
                (folder.size() > root.size() && folder.compare(0, root.size(), root) == 0 &&
                 folder[root.size()] == u'/'))
                if (root.size() > musicFolder.size())
                    musicFolder = root;
        }
    }
    if (musicFolder.empty()) {
        removeEmptyFolders(folder);
        return;
    }
    // The library's own music folder stays, even when the move left it empty.
    for (std::u16string f = folder; f.size() > musicFolder.size(); f = folderOf(f))
        if (::rmdir(nativePath(f).c_str()) != 0)
            break;
}

// Gives the song its new path and, where albums are kept by folder, moves it to the album of the
// new folder. The caller holds the analysis lock. Returns true only if the album was reassigned.
bool AutoTagsModel::moveSongRecord(Library& library, Song& song, const std::u16string& newPath,
                                   bool regroupAlbums)
{
    const std::u16string newFolder = folderOf(newPath);
    Album* oldAlbum = song.album();
    // Has to be worked out before setPath, while the song still reports its old folder. A song
    // that stays in its folder or has no album keeps what it has.
    const bool regroup = regroupAlbums && oldAlbum && newFolder != song.folder();
    const std::u16string albumName = oldAlbum ? oldAlbum->name : std::u16string();
    if (regroup)
        song.setAlbum(nullptr);
    song.setPath(newPath, library);
    if (!regroup)
        return false;
    // Comes after setPath, so whatever getAlbum reads from the song already describes the new
    // place.
    Album* album = library.getAlbum(albumName, &song);
    song.setAlbum(album);
    if (song.artist) {
        song.artist->addAlbum(album);
        song.artist->pruneAlbums();
    }
    // Can only be decided now that the song has been detached; the old album goes when this was
    // its last song.
    if (oldAlbum->songs().empty())
        library.removeAlbum(oldAlbum);
    return true;
}

// Handles one row at a time: mark the song, transfer the file, then bring the library's record up
// to date. The lock is taken for the short library steps and not during the transfer. A stop takes
// effect between rows, and what is already done stays done.
void AutoTagsModel::applyFiles(ApplyOutcome& outcome)
{
    Library* library = client_.shownLibrary();
    const bool copy = settings_.copyFiles;
    const bool removeEmpty = settings_.removeEmptyDirectories;
    // Stays false for copies and renames, because neither puts a song of the library into another
    // folder.
    bool regroupAlbums = false;
    if (library && !copy && !renameOnly_) {
        AnalysisLockGuard lock(library->analysisLock());
        regroupAlbums = library->albumsByFolder;
    }
    const LocalizedText& line = copy ? kCopyingLine : renameOnly_ ? kRenamingLine : kMovingLine;
    const int total = static_cast<int>(proposals_.size());
    // Every file is flushed to disk once at the end, not one by one.
    std::vector<std::u16string> written;
    // Lives until the function returns, so it covers the transfers in the loop as well as the
    // final sync.
    const DeferredCopySync deferred;
    for (int n = 0; n < total; ++n) {
        outcome.line(line, n, total);
        if (outcome.stopped())
            break;
        const TagProposal& p = proposals_[static_cast<size_t>(n)];
        // A row without a target is neither done nor counted as failed.
        if (p.newValue.empty())
            continue;
        Song* song = nullptr;
        {
            AnalysisLockGuard lock(client_.analysisLock());
            song = songAtPath(library, p.path);
            // The folder watcher leaves a song alone while its file is being rewritten.
            if (song && !copy)
                song->flags |= SongFlag::kWritingTags;
        }
        bool done = false;
        if (copy) {
            // An identical file already at the target counts as copied.
            done = succeeded(copyFile(p.path, p.newValue, nullptr, nullptr, false));
        } else {
            done = moveFile(p.path, p.newValue, nullptr) == TransferResult::Done;
        }
        if (!done) {
            // A copy has not set the flag, so null is passed and the song's flags stay untouched.
            setWritingFlag(client_.analysisLock(), copy ? nullptr : song, false);
            outcome.failedNames.push_back(p.path);
            // Null is stored as well, to keep the three lists in step; finishApply drops it later.
            outcome.failedSongs.push_back(song);
            outcome.failedProposals.push_back(p);
            continue;
        }
        written.push_back(folderOf(p.newValue));
        // A copy leaves the original where it was, so there is no record to change.
        if (copy)
            continue;
        // A move changes the source folder as well as the target, so both are synced.
        written.push_back(folderOf(p.path));
        // Runs before the lock below is taken, as removeEmptyFoldersOf takes the lock itself.
        if (removeEmpty)
            removeEmptyFoldersOf(library, folderOf(p.path));
        AnalysisLockGuard lock(library->analysisLock());
        // Found again: the record may have gone while the file moved.
        song = songAtPath(library, p.path);
        // The file has moved but the library no longer knows the song, so no record is left to
        // update.
        if (!song)
            continue;
        song->flags &= ~SongFlag::kWritingTags;
        if (moveSongRecord(*library, *song, p.newValue, regroupAlbums))
            outcome.albumsChanged = true;
        if (std::find(outcome.changedSongs.begin(), outcome.changedSongs.end(), song) ==
            outcome.changedSongs.end())
            outcome.changedSongs.push_back(song);
        library->touch(false);
    }
    syncVolumesOf(written);
    // Done once after the loop, as the figures need to be right only when the last song has moved.
    if (outcome.albumsChanged) {
        AnalysisLockGuard lock(library->analysisLock());
        library->updateStatistics();
    }
}

// Gathers the checked rows by song, so that each file is opened and saved once however many fields
// change. Checked rows for songs A, B, A make a group of two and a group of one. In the resulting
// table the unchecked rows come first, followed by those that were not written.
void AutoTagsModel::applyTags(ApplyOutcome& outcome)
{
    struct Group {
        Song* song = nullptr;
        std::u16string path;
        std::vector<TagProposal> proposals;
    };
    Library* library = client_.shownLibrary();
    std::vector<TagProposal> kept;
    std::vector<Group> groups;
    int checked = 0;
    for (const TagProposal& p : proposals_) {
        if (!p.checked) {
            kept.push_back(p);
            continue;
        }
        ++checked;
        Song* song = nullptr;
        {
            AnalysisLockGuard lock(client_.analysisLock());
            song = songAtPath(library, p.path);
        }
        // Rows whose songs are not found share one group with a null song; no file is opened for
        // it and its rows stay listed.
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const Group& g) { return g.song == song; });
        if (group == groups.end()) {
            groups.push_back({song, p.path, {}});
            group = groups.end() - 1;
        }
        group->proposals.push_back(p);
    }
    int handled = 0;
    for (Group& group : groups) {
        // Counts the rows handed to the file. If a stop comes after 2 of 3 rows, those two are
        // still saved and the third stays in the table; if the save fails, all three stay.
        size_t applied = 0;
        bool changed = false;
        std::unique_ptr<MediaFile> mf;
        // After a stop the remaining groups get no file, so the loop below is passed over and
        // their rows are kept.
        if (!outcome.stopped() && group.song)
            mf = createMediaFile(group.path, false, client_.settings.tags);
        for (; mf && applied < group.proposals.size(); ++applied) {
            outcome.line(kSavingLine, handled, checked);
            if (outcome.stopped())
                break;
            ++handled;
            const TagProposal& p = group.proposals[applied];
            if (setTagField(*mf, p.field, p.newValue))
                changed = true;
        }
        bool saved = false;
        if (changed) {
            // The flag is up only around the save. The catch below lets nothing through, so it is
            // cleared after a failure too.
            setWritingFlag(client_.analysisLock(), group.song, true);
            try {
                // A read-only mark holds, even for a user whose rights would pass it.
                saved = isWritableSongFile(group.path) && mf->saveChanges();
            } catch (...) {
                // An exception counts as a failed save: the path is reported and the next group
                // still gets its turn.
                logError(u"TagWriter::saveChanges");
            }
            setWritingFlag(client_.analysisLock(), group.song, false);
            if (saved)
                outcome.changedSongs.push_back(group.song);
            else
                outcome.failedNames.push_back(group.path);
        }
        // What was not written stays listed: a failed or stopped group, a song that is gone.
        const size_t firstKept = saved ? applied : 0;
        kept.insert(kept.end(), group.proposals.begin() + static_cast<std::ptrdiff_t>(firstKept),
                    group.proposals.end());
    }
    outcome.kept = std::move(kept);
}

// Up to 9 paths fit in a plain message; from 10 on they go to the long report if that hook is set.
void AutoTagsModel::reportFailures(const std::vector<std::u16string>& failed, bool tags) const
{
    if (failed.empty())
        return;
    const std::u16string header = tags                  ? kErrorWriting.text()
                                  : settings_.copyFiles ? kUnableToCopy.text()
                                                        : kUnableToMove.text();
    std::u16string paths;
    for (const std::u16string& path : failed)
        paths += path + u"\n";
    if (failed.size() < 10 || !hooks.showLongReport)
        client_.showMessage(header + u"\n\n" + paths);
    else
        hooks.showLongReport(header, paths);
}

// Runs after the work has ended: it refreshes the panes, reports failures, then starts re-reading
// the changed songs.
void AutoTagsModel::finishApply(ApplyOutcome& outcome)
{
    Library* library = client_.shownLibrary();
    if (mode_ == AutoTagsMode::Files) {
        // Albums may have been added or removed, so the panes and the song list are filled again.
        if (outcome.albumsChanged) {
            client_.panes().applyGenreSelection();
            client_.songList().refreshListSource();
        }
        reportFailures(outcome.failedNames, false);
        if (!outcome.failedProposals.empty()) {
            // The retry panel opens on the UI thread once this run has ended.
            std::vector<Song*> songs;
            // Leaves out the nulls and names each song once, even if several of its rows failed.
            for (Song* song : outcome.failedSongs)
                if (song && std::find(songs.begin(), songs.end(), song) == songs.end())
                    songs.push_back(song);
            // The lambda owns its songs and rows, since outcome is gone by the time the queue runs
            // it.
            client_.queue().post(
                [this, songs, proposals = std::move(outcome.failedProposals)]() mutable {
                    if (hooks.reopen)
                        hooks.reopen(songs, proposals);
                    else
                        open(songs, std::move(proposals), AutoTagsMode::Files);
                });
        }
    } else {
        reportFailures(outcome.failedNames, true);
        // Written rows vanish from the table; unchecked and unwritten ones remain for another try.
        proposals_ = std::move(outcome.kept);
    }
    if (!outcome.changedSongs.empty()) {
        // The library re-reads the songs behind its own progress dialog.
        if (hooks.startRefresh)
            hooks.startRefresh(outcome.changedSongs);
        else
            client_.analysis().startRefresh(outcome.changedSongs, true);
        // Only a Tags run changes values that the tag editor could be showing.
        if (mode_ == AutoTagsMode::Tags && hooks.reloadTagEditor)
            hooks.reloadTagEditor(outcome.changedSongs);
    }
    if (library) {
        AnalysisLockGuard lock(library->analysisLock());
        library->touch(true);
    }
}

} // namespace sonavix
