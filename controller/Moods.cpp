// Moods: saved seed sets in the Moods folder, as text (an M3U list of library songs) or as
// binary records of analysis values, and the mood mix made from one behind the progress dialog.
#include "controller/Moods.h"

#include "controller/ClientDialogs.h"
#include "controller/ClientTexts.h"
#include "controller/Mixes.h"
#include "controller/MusicClient.h"
#include "controller/Playlists.h"
#include "controller/ProgressDialog.h"
#include "controller/SongList.h"
#include "library/core/ApplicationLog.h"
#include "library/core/DataInput.h"
#include "mix/MixService.h"
#include "platform/FileDescriptor.h"
#include "platform/Path.h"
#include "platform/Random.h"
#include "platform/Text.h"
#include "platform/TextFormat.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace sonavix {

namespace {

// The suffixes are compared exactly, so a file called "Calm.M3U" is not listed as a mood.
constexpr std::u16string_view kTextMoodSuffix = u".m3u";
constexpr std::u16string_view kBinaryMoodSuffix = u".vxmood";
// A mood of this many bytes would hold some 200,000 seeds, of which a mix uses 4.
constexpr off_t kMaximumBinaryMoodBytes = 16 << 20;

// Follows symbolic links, so a link to a regular file counts; a folder or a missing path does not.
bool isRegularFile(const std::u16string& path)
{
    struct stat status;
    return ::stat(nativePath(path).c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Whether the name can be a file's name in the Moods folder and nothing else.
bool isMoodFileName(std::u16string_view name)
{
    // The explicit length 2 keeps the zero character in the set, which a plain literal would end
    // at. The last test turns down names made only of dots, such as "..", while "..a" passes.
    return !name.empty() && name.find_first_of(std::u16string_view(u"/\0", 2)) == name.npos &&
           name.find_first_not_of(u'.') != name.npos;
}

// Strips the space character only, not tabs. For "  Calm  " the first hit is 2 and the last is 5,
// so 5 - 2 + 1 = 4 characters are kept.
std::u16string trimSpaces(std::u16string_view text)
{
    const size_t first = text.find_first_not_of(u' ');
    if (first == text.npos)
        return {};
    return std::u16string(text.substr(first, text.find_last_not_of(u' ') - first + 1));
}

bool readSmallFile(const std::u16string& path, std::string& bytes)
{
    const int fd = ::open(nativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status;
    // Type and size are taken from the open descriptor, so they belong to the very file that is
    // read, even if the path is replaced meanwhile. The size limit is tested before the buffer is
    // allocated.
    bool ok = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
              status.st_size <= kMaximumBinaryMoodBytes;
    if (ok) {
        bytes.resize(static_cast<size_t>(status.st_size));
        ok = bytes.empty() || readAt(fd, 0, bytes.data(), bytes.size());
    }
    ::close(fd);
    return ok;
}

} // namespace

// All or nothing: a failure in any record returns none, and the seeds read so far are freed by
// their pointers. Bytes after the last counted record are not looked at.
std::optional<std::vector<std::unique_ptr<MoodSeedSong>>> parseBinaryMood(std::string_view bytes)
{
    MemoryDataInput in(bytes.data(), bytes.size());
    if (in.readByte() != kBinaryMoodVersion)
        return std::nullopt;
    const int32_t count = in.readInt();
    // The count comes from the file, so it is checked against the least record size before memory
    // is reserved for it. With 35 values a record takes at least 35 * 2 + 1 = 71 bytes, so 1000
    // seeds need 71,000.
    if (in.failed() || !in.checkCount(count, kMoodRecordMinSize))
        return std::nullopt;
    std::vector<std::unique_ptr<MoodSeedSong>> seeds;
    seeds.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count && !in.failed(); ++i) {
        auto seed = std::make_unique<MoodSeedSong>();
        for (int16_t& value : seed->values)
            value = static_cast<int16_t>(in.readShort());
        if (in.readBoolean())
            seed->profile = Profile::readVersioned(in);
        seeds.push_back(std::move(seed));
    }
    // The loop also ends on a failed read, after a partly filled seed was added; this test keeps
    // such a seed from being used.
    if (in.failed())
        return std::nullopt;
    return seeds;
}

// The seeds are raw pointers, so the vector alone would not free those of a binary mood.
Moods::~Moods()
{
    clearMoodSeeds();
}

std::vector<std::u16string> Moods::listMoods() const
{
    std::vector<std::u16string> moods;
    std::vector<std::string> names;
    // Both forms are listed whatever the other holds, a name in both forms twice.
    if (!listFolder(nativePath(client_.moodsFolder()), names))
        return moods;
    for (const std::string& name : names) {
        const std::u16string wide = utf8ToWide(name);
        for (const std::u16string_view suffix : {kTextMoodSuffix, kBinaryMoodSuffix}) {
            // The size must exceed the suffix, as a file named just ".m3u" would give an empty
            // mood name.
            if (wide.size() > suffix.size() && wide.ends_with(suffix) &&
                isRegularFile(client_.moodsFolder() + wide))
                moods.push_back(wide.substr(0, wide.size() - suffix.size()));
        }
    }
    std::sort(moods.begin(), moods.end());
    return moods;
}

// Fills the seeds and the two flags on the calling thread, then lets doMoodMix work on them in a
// worker while the modal dialog runs here. The text form wins when a mood exists in both.
void Moods::loadMood(const std::u16string& name)
{
    try {
        const std::u16string textPath =
            client_.moodsFolder() + name + std::u16string(kTextMoodSuffix);
        const std::u16string binaryPath =
            client_.moodsFolder() + name + std::u16string(kBinaryMoodSuffix);
        if (isMoodFileName(name) && isRegularFile(textPath)) {
            bool notAllFound = false;
            const std::vector<Song*> songs =
                client_.playlists().readM3uPlaylist(textPath, notAllFound, nullptr);
            // Must come before moodSeedsOwned_ changes: the old flag says whether the old seeds
            // are to be deleted. Set to true first, it would delete songs of the library.
            clearMoodSeeds();
            moodMixAsMix_ = true;
            moodSeedsOwned_ = false;
            std::copy_if(songs.begin(), songs.end(), std::back_inserter(moodSeeds_),
                         [](const Song* song) { return song->isAnalysed(); });
            // No listed song is analysed, so the load ends without a message or a title.
            if (moodSeeds_.empty())
                return;
            client_.mixes().setPendingMixTitle(formatText(texts::moodMix.text(), name));
        } else if (isMoodFileName(name) && isRegularFile(binaryPath)) {
            clearMoodSeeds();
            moodMixAsMix_ = false;
            moodSeedsOwned_ = true;
            // Another version or a damaged file is no mood, and says nothing.
            std::string bytes;
            if (!readSmallFile(binaryPath, bytes))
                return;
            auto seeds = parseBinaryMood(bytes);
            if (!seeds || seeds->empty())
                return;
            // Ownership passes to moodSeeds_ here; the owned flag set above makes clearMoodSeeds
            // delete them.
            for (auto& seed : *seeds)
                moodSeeds_.push_back(seed.release());
        } else {
            client_.showMessage(formatText(texts::unableToLoad.text(), name));
            return;
        }
        // No worker will run to clean up, so the prepared seeds and title are dropped here.
        if (!client_.progressDialog() ||
            !client_.progressDialog()->begin({formatText(texts::creatingMoodMix.text(), name)},
                                             ProgressKind::Message, 0)) {
            clearMoodSeeds();
            client_.mixes().setPendingMixTitle({});
            return;
        }
        std::thread worker([this] { doMoodMix(); });
        client_.progressDialog()->runModal();
        // The worker uses this object's members, and destroying a joinable thread would end the
        // program, so it is waited for even if the dialog closed sooner.
        worker.join();
    } catch (...) {
        logTrappedException(u"loadMood");
    }
}

void Moods::doMoodMix()
{
    try {
        reseedRandomWithTime();
        nextRandom();
        // The returned seeds must no longer be in moodSeeds_, or clearMoodSeeds would delete owned
        // ones a second time. Dropped library songs are left alone.
        for (Song* dropped : dropExtraSeeds(moodSeeds_)) {
            if (moodSeedsOwned_)
                delete dropped;
        }
        // The false leaves the genre pane out of a mood mix, whatever is selected there.
        client_.mixes().mixFromSeeds(client_.shownLibrary(), moodMixAsMix_, moodSeeds_, false,
                                     client_.mixes().mix().style.load());
    } catch (...) {
        logTrappedException(u"doMoodMix");
    }
    // Reached after an exception as well. Without these steps the title would pass to the next mix
    // and the modal dialog would keep loadMood waiting.
    client_.mixes().setPendingMixTitle({});
    clearMoodSeeds();
    if (client_.progressDialog())
        client_.progressDialog()->close(0);
}

void Moods::clearMoodSeeds()
{
    if (moodSeedsOwned_) {
        for (Song* seed : moodSeeds_)
            delete seed;
    }
    moodSeeds_.clear();
}

// Takes all listed rows, not the selection. The list is tested before and after the unanalysed
// songs are removed, so that an empty list and one without analysed songs get different messages.
void Moods::saveAsMood()
{
    try {
        std::vector<Song*> songs = client_.songList().songRows();
        if (songs.empty()) {
            client_.showMessage(texts::noSongsListed.text());
            return;
        }
        std::erase_if(songs, [](const Song* song) { return !song->isAnalysed(); });
        if (songs.empty()) {
            client_.showMessage(texts::noAnalysedSongs.text());
            return;
        }
        if (!client_.dialogs())
            return;
        const std::optional<std::u16string> typed = client_.dialogs()->askName(
            texts::moodNameTitle.text(), texts::moodNamePrompt.text(), {});
        if (!typed)
            return;
        const std::u16string name = trimSpaces(*typed);
        if (name.empty())
            return;
        // A name that would leave the Moods folder, or name the folder itself, makes no file.
        if (!isMoodFileName(name)) {
            client_.showMessage(texts::errorCreatingMood.text());
            return;
        }
        const std::u16string path = client_.moodsFolder() + name + std::u16string(kTextMoodSuffix);
        // Only the text form is asked about. A binary mood of the same name stays on disk, but
        // loadMood will then prefer the new text file.
        if (isRegularFile(path) && !client_.askYesNo(texts::moodExists.text()))
            return;
        ::mkdir(nativePath(client_.moodsFolder()).c_str(), 0755);
        // The result of mkdir is not used, since the folder usually exists already; a folder that
        // could not be made shows up as a failed write.
        if (!client_.playlists().writePlaylist(path, songs))
            client_.showMessage(texts::errorCreatingMood.text());
    } catch (...) {
        logTrappedException(u"saveAsMood");
    }
}

} // namespace sonavix
