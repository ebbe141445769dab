/*
 * Carries the program's settings between the live objects and one binary file: a version byte,
 * then fields without names or lengths. The newest fields stand first, so the reading of an older
 * file passes over the leading blocks and joins at those its version held. Reader and writer must
 * therefore agree on the order and width of the fields. Reading applies values as they come and
 * ends through an internal exception when the bytes run out; saving builds the whole image in
 * memory before it touches the disk. The chosen desktop player goes to the settings store instead.
 */
#include "controller/Preferences.h"

#include "controller/AddSongs.h"
#include "controller/AnalysisStart.h"
#include "controller/CommandLine.h"
#include "controller/Languages.h"
#include "controller/Mixes.h"
#include "controller/MusicClient.h"
#include "controller/Playlists.h"
#include "controller/Recommendations.h"
#include "controller/SongList.h"
#include "controller/StoreSources.h"
#include "jobs/JobSettings.h"
#include "library/LibrarySettings.h"
#include "library/core/ApplicationLog.h"
#include "library/core/DataInput.h"
#include "library/core/DataOutput.h"
#include "library/records/MusicSource.h"
#include "platform/DataProtection.h"
#include "platform/SavingFile.h"
#include "platform/SettingsStore.h"
#include "platform/Text.h"
#include "server/ServerSettings.h"
#include "web/ApiService.h"
#include "web/HttpService.h"
#include "web/SVServer.h"
#include "web/ServicesServer.h"
#include "web/TiVoService.h"

#include <algorithm>
#include <ctime>
#include <exception>

namespace sonavix {

namespace {

// The stream ended (or was refused) before the field: the fields read so far stay, the rest
// keep the values they had.
struct PreferencesEnd {};

// Reads fields and stops the reading at the first one the stream no longer holds, so that no
// value made of missing bytes is ever applied.
class FieldReader {
public:
    explicit FieldReader(DataInput& in) : in_(in) {}

    bool boolean() { return checked(in_.readBoolean()); }
    int32_t integer() { return checked(in_.readInt()); }
    int64_t longValue() { return checked(in_.readLong()); }
    std::u16string text() { return checked(in_.readUTF()); }
    std::optional<std::u16string> textOrNone()
    {
        // An empty text and no text have the same form in the file, so an unset host or user comes
        // back as nullopt and not as an empty name.
        std::u16string value = text();
        if (value.empty())
            return std::nullopt;
        return value;
    }
    // A count of records of at least minimumBytes each that the rest of the stream can hold.
    int32_t count(uint64_t minimumBytes)
    {
        // Tested before the caller reserves memory or loops: a damaged count, say 2000000000 with
        // 40 bytes left, ends the reading here instead of asking for a huge allocation.
        const int32_t n = integer();
        if (!in_.checkCount(n, minimumBytes))
            throw PreferencesEnd{};
        return n;
    }
    std::vector<std::u16string> textList()
    {
        // Each text counts as 2 bytes, the least that one can take, so a list of 10 needs at least
        // 20 more bytes in the stream.
        const int32_t n = count(2);
        std::vector<std::u16string> texts;
        texts.reserve(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i)
            texts.push_back(text());
        return texts;
    }

private:
    // The value has been read by the time this runs, so the stream's state already covers it.
    // Throwing here leaves the caller's assignment undone: when the stream ends at tipIndex, the
    // old tipIndex stays.
    template <typename T> T checked(T value)
    {
        if (in_.failed())
            throw PreferencesEnd{};
        return value;
    }

    DataInput& in_;
};

// Counterpart of FieldReader::textList: a 32-bit count, then the texts in order.
void writeTextList(DataOutput& out, const std::vector<std::u16string>& texts)
{
    out.writeInt(static_cast<int32_t>(texts.size()));
    for (const std::u16string& text : texts)
        out.writeUTF(text);
}

void writeRect(DataOutput& out, const WindowRect& rect)
{
    out.writeInt(rect.x);
    out.writeInt(rect.y);
    out.writeInt(rect.width);
    out.writeInt(rect.height);
}

// The low 32 bits, sign-extended: what the reserved longs keep.
int64_t low32(int64_t value)
{
    // For example, 4294967295 becomes -1 and 5000000000 becomes 705032704. Reading and writing
    // both pass through here, and a second pass changes nothing, so the value is stable from one
    // save to the next.
    return static_cast<int32_t>(static_cast<uint32_t>(value & 0xFFFFFFFF));
}

// A column width for files that kept none: the kind's minimum when it has one, else the width
// a rebuilt column starts with.
int defaultColumnWidth(int kind)
{
    const ColumnKindInfo info = columnKindInfo(kind);
    // A minimum of 80 gives 80, while a minimum of 30 gives 50. The maximum is applied last and
    // wins: with a maximum of 40 the result is 40. A maximum of 0 or less sets no limit.
    int width = std::max(info.minimum, 50);
    if (info.maximum > 0)
        width = std::min(width, info.maximum);
    return width;
}

template <typename Service> HttpService* registeredService(const ServicesServer& server)
{
    // Finds the first service of the wanted class by its dynamic type. The pointer is borrowed
    // from the server's list, and it is null when no such service is registered, which callers
    // have to test.
    for (HttpService* service : server.services()) {
        if (dynamic_cast<Service*>(service))
            return service;
    }
    return nullptr;
}

// The proxy password as field 45 stores it: sealed, or empty (with the reason logged) when it
// cannot be sealed. The clear password is never written.
std::u16string protectedPassword(const ProxySettings& proxy)
{
    if (proxy.password.empty())
        return {};
    std::string error;
    if (auto sealed = protectSecret(wideToUtf8(proxy.password), protectionKeyPath(), &error))
        return utf8ToWide(*sealed);
    writeLog(0, utf8ToWide("The proxy password is not saved: " + error));
    return {};
}

// Field 45 as read: a sealed password opens; anything else is a password kept in the clear
// by an older program, taken as it is (and sealed by the next save).
std::u16string openPassword(const std::u16string& stored)
{
    if (auto clear = unprotectSecret(wideToUtf8(stored), protectionKeyPath()))
        return utf8ToWide(*clear);
    return stored;
}

void applyProxy(ServerSettings& server, bool on, const std::optional<std::u16string>& host,
                int32_t port)
{
    // A stored host that is switched off leads to two calls, the host first and the empty one
    // last. In the opposite order the last word to the settings would be a proxy that the file
    // says is off.
    if (host)
        server.setProxy(*host, port);
    if (!on || !host)
        server.setProxy(u"", 0);
}

void applyProxyCredentials(ServerSettings& server, bool on,
                           const std::optional<std::u16string>& user,
                           const std::u16string& password)
{
    // Same order as in applyProxy: the stored user goes in first, and the empty pair follows when
    // the credentials are off or there is no user.
    if (user)
        server.setProxyCredentials(*user, password);
    if (!on || !user)
        server.setProxyCredentials(u"", u"");
}

// The chosen installed player lives in the settings by its desktop-file id, since the
// preferences file keeps only the player slots' numbers.
void readChosenPlayer(ProgramOptions& options, const SettingsStore& settings)
{
    options.desktopPlayerId = settings.value(kPlayerKey, "");
    // An id that is not installed is only logged, not cleared. storeChosenPlayer then finds it
    // unchanged and leaves it stored, so the choice holds again once the player is back.
    const std::string& id = options.desktopPlayerId;
    if (!id.empty() && std::none_of(options.desktopPlayers.begin(), options.desktopPlayers.end(),
                                    [&](const DesktopPlayer& player) { return player.id == id; }))
        writeLog(std::time(nullptr), u"loadPreferences: the chosen player " + utf8ToWide(id) +
                                         u" is not installed; the default player is used");
}

void storeChosenPlayer(const ProgramOptions& options, SettingsStore& settings)
{
    // A missing key and an empty id count as equal, so a run in which no player was ever chosen
    // does not write the settings store.
    const std::optional<std::string> stored = settings.get(kPlayerKey);
    if (stored.value_or(std::string()) == options.desktopPlayerId)
        return;
    // No choice is kept as an absent key, not as an empty value. When the store refuses the new
    // id, nothing is saved.
    if (options.desktopPlayerId.empty())
        settings.remove(kPlayerKey);
    else if (!settings.set(kPlayerKey, options.desktopPlayerId))
        return;
    if (!settings.save())
        writeLog(std::time(nullptr),
                 u"The chosen player could not be saved to " + utf8ToWide(settings.path()));
}

} // namespace

void PreferencesFile::loadPreferences()
{
    try {
        // Done before the file is opened, because a missing preferences file returns early below
        // and the chosen player does not depend on that file.
        readChosenPlayer(client_.options(), client_.settings.store);
        removeLeftSaving(wideToUtf8(client_.userFilePath()));
        FileDataInput in;
        if (!in.open(client_.userFilePath()))
            return;
        readPreferences(in);
        in.close();
    } catch (...) {
        // Whatever was applied before the exception stays applied, and the caller goes on as after
        // a normal load.
        logTrappedException(u"loadPreferences");
    }
}

void PreferencesFile::readPreferences(DataInput& in)
{
    // Files of a later version are refused whole: their additional fields would stand in front,
    // with nothing to tell how many bytes to pass over before the known ones.
    const int version = in.readByte();
    if (in.failed() || version < 1 || version > kPreferencesVersion)
        return;
    FieldReader r(in);
    Preferences& p = preferences_;
    MixSettings& mix = client_.mixes().mix();
    StoredLayout& layout = p.layout;
    ProgramOptions& options = client_.options();
    try {
        // The tests run downwards from the newest version and must stay in that order. A file of
        // version 20, for instance, fails each test down to 22 and reads its first field at the
        // test for 19, then all the older blocks after it.
        if (version >= 45) {
            client_.playlists().setAskAddSavedPlaylist(r.boolean());
            client_.playlists().setAddSavedPlaylist(r.boolean());
        }
        if (version >= 44)
            layout.autoTagCopyFiles = r.boolean();
        if (version >= 43) {
            layout.autoTagRemoveEmptyFolders = r.boolean();
            layout.autoTagShowSource = r.boolean();
        }
        if (version >= 42) {
            layout.autoTagIgnoreCase = r.boolean();
            layout.autoTagIgnoreWhitespace = r.boolean();
        }
        if (version >= 41) {
            layout.tagPatternHistory = r.textList();
            layout.sourcePatternHistory = r.textList();
        }
        if (version >= 40)
            layout.filePatternHistory = r.textList();
        if (version >= 39)
            p.reservedA = low32(r.longValue());
        if (version >= 38)
            p.offerSampleMix = r.boolean();
        if (version >= 37)
            client_.settings.tags.scanVbrExactLength = r.boolean();
        if (version >= 36) {
            client_.servicesServer().settings().servicesPort = r.integer();
            layout.tivoServiceEnabled = r.boolean();
            layout.apiServiceEnabled = r.boolean();
            layout.servicesServerOn = r.boolean();
            // The layout keeps the value even when the service is not registered, so that the next
            // save can write it back.
            if (HttpService* tivo = registeredService<TiVoService>(client_.servicesServer()))
                tivo->enabled = layout.tivoServiceEnabled;
            if (HttpService* api = registeredService<ApiService>(client_.servicesServer()))
                api->enabled = layout.apiServiceEnabled;
        }
        if (version >= 35)
            client_.settings.tags.showFolderImage = r.boolean();
        if (version >= 34) {
            layout.genreListShown = r.boolean();
            layout.albumListShown = r.boolean();
        }
        if (version >= 33)
            client_.analysis().setCheckModificationTime(r.boolean());
        if (version >= 32)
            p.nextUpdateCheck = static_cast<uint32_t>(r.integer());
        // These blocks apply field by field: a stream that ends between the two leaves tipsOff
        // changed and tipIndex as it was.
        if (version >= 31) {
            p.tipsOff = r.boolean();
            p.tipIndex = r.integer();
        }
        if (version >= 30)
            layout.checkForUpdatesAtStart = r.boolean();
        if (version >= 29) {
            client_.settings.library.addM3uPlaylists = r.boolean();
            layout.songPictureShown = r.boolean();
        }
        if (version >= 28)
            p.offerWatchFolder = r.boolean();
        if (version >= 27) {
            // Only the low 16 bits count: a stored 65543 selects language 7.
            const auto language = static_cast<uint16_t>(r.integer());
            client_.languages().setCurrent(language);
            client_.languages().load(language);
        }
        // Fields that only these versions held.
        if (version == 25)
            r.boolean();
        // Read and dropped to keep the position. Version 25 holds a boolean and then this list,
        // version 24 the list alone; leaving either out would shift each field that follows.
        if (version == 24 || version == 25)
            r.textList();
        if (version >= 23)
            client_.mixes().setWarnShortMix(r.boolean());
        if (version >= 22)
            layout.sourceTreeShown = r.boolean();
        if (version >= 19)
            client_.analysis().setAnalysisPendingAtExit(r.boolean());
        if (version >= 18) {
            // The stored number is brought into the range from 1 to the default: with a default of
            // 4, a stored 0 becomes 1, 16 becomes 4 and 3 stays.
            const int32_t threads = r.integer();
            client_.settings.jobs.analysisThreads =
                threads < 1 ? 1 : std::min(threads, defaultAnalysisThreads());
        }
        if (version >= 17)
            p.reservedB = low32(r.longValue());
        if (version >= 16) {
            // The flag came with version 21. A record is then at least 7 bytes, 1 for the flag, 2
            // for an empty name and 4 for the id; before that it is 6.
            const bool withFlags = version >= 21;
            const int32_t n = r.count(withFlags ? 7 : 6);
            // The records are added to a copy of the present list, which is set only after the
            // last one was read. A file that ends among them leaves the sources as they were.
            std::vector<MusicSource> sources = client_.settings.library.musicSources.all();
            for (int32_t i = 0; i < n; ++i) {
                const bool flag = withFlags && r.boolean();
                std::u16string name = r.text();
                const int32_t id = r.integer();
                // Files without flags give the flag to the source with id 1 alone: ids 1 and 4
                // come out as true and false.
                sources.emplace_back(id, std::move(name), withFlags ? flag : id == 1);
            }
            // Taken before the list is moved away, since the moved vector can no longer be asked.
            // Sources that were present before the reading count too.
            const bool known = !sources.empty();
            client_.settings.library.musicSources.set(std::move(sources));
            if (known)
                client_.storeSources().setStoreInitState(StoreInit::FromPreferences);
        }
        if (version >= 15)
            client_.settings.jobs.analysisPriority = static_cast<AnalysisPriority>(r.integer());
        if (version >= 14)
            client_.recommendations().setRecommendSourceId(r.integer());
        if (version >= 13)
            p.askExitDuringAnalysis = r.boolean();
        if (version >= 12)
            client_.analysis().setAskToStartProcessing(r.boolean());
        if (version >= 11)
            layout.currentOptionsPage = r.integer();
        if (version >= 10) {
            // The range test comes first because the number is used as an index. An unknown or
            // absent player becomes -1, and the next save writes that -1 unless another player is
            // chosen meanwhile.
            const int32_t player = r.integer();
            const bool present = player >= 0 && player < kPlayerSlotCount &&
                                 options.playerPresent[static_cast<size_t>(player)];
            options.defaultPlayer = present ? player : -1;
        }
        if (version >= 9) {
            // Each field gets its own statement because C++ leaves the order of evaluation of call
            // arguments open, and the stream must be read in sequence. The settings change only
            // after all three fields have arrived.
            const bool on = r.boolean();
            const std::optional<std::u16string> user = r.textOrNone();
            const std::u16string password = openPassword(r.text());
            applyProxyCredentials(client_.settings.server, on, user, password);
        }
        if (version >= 8)
            client_.adding().setShowDroppedSongs(r.boolean());
        if (version >= 7) {
            const bool on = r.boolean();
            const std::optional<std::u16string> host = r.textOrNone();
            applyProxy(client_.settings.server, on, host, r.integer());
        }
        if (version >= 6)
            mix.restrictToGenres = r.boolean();
        if (version >= 5)
            options.skinName = r.textOrNone().value_or(std::u16string());
        if (version >= 4)
            layout.restrictSearchToGenres = r.boolean();
        if (version >= 3) {
            // Same order as writePreferences: the main window's rectangle, browseBottom, then the
            // search panel's rectangle, whose corner is an offset from the main window's.
            layout.windowX = r.integer();
            layout.windowY = r.integer();
            layout.windowWidth = r.integer();
            layout.windowHeight = r.integer();
            layout.browseBottom = r.integer();
            layout.searchPanelX = r.integer();
            layout.searchPanelY = r.integer();
            layout.searchPanelWidth = r.integer();
            layout.searchPanelHeight = r.integer();
        }
        // The last test on the version: the fields after this one are in files of every accepted
        // version, from 1 on.
        if (version >= 2)
            client_.settings.server.connectToServer = r.boolean();
        // The shape and the unit keep their numbers in the file, whatever they read.
        mix.shape = static_cast<MixShape>(r.integer());
        mix.size = r.integer();
        mix.sizeUnit = static_cast<MixUnit>(r.integer());
        mix.style = r.integer();
        mix.variety = r.integer();

        // Widths came with version 20, so a column takes 8 bytes from then on and 4 before; older
        // files get a default width for each kind.
        const bool withWidths = version >= 20;
        const int32_t n = r.count(withWidths ? 8 : 4);
        std::vector<int> kinds;
        std::vector<int> widths;
        for (int32_t i = 0; i < n; ++i) {
            const int32_t kind = r.integer();
            const int32_t width = withWidths ? r.integer() : defaultColumnWidth(kind);
            // A kind this program does not know has no cells to show.
            if (kind < 0 || kind >= kColumnKindCount)
                continue;
            // The width was taken from the stream before the kind was tested, so a skipped column
            // does not disturb the next one. Both lists grow together and stay parallel.
            kinds.push_back(kind);
            widths.push_back(width);
        }
        // Reached only when the whole column list was read; an early end leaves the stored columns
        // untouched.
        client_.songList().setStoredColumns(std::move(kinds), std::move(widths));
    } catch (const PreferencesEnd&) {
        writeLog(0, u"The preferences file ends early; the settings after its end keep their "
                    u"defaults");
    }
}

bool PreferencesFile::savePreferencesSafely()
{
    // SavingFile writes "<file>-saving" and renames it over the file once whole: the old file
    // is never deleted first, and a failed save leaves it as it was.
    storeChosenPlayer(client_.options(), client_.settings.store);
    // The result speaks for the preferences file alone: trouble with storing the chosen player is
    // not part of it.
    if (savePreferences(client_.userFilePath()))
        return true;
    // Told as a failed cache save is, in the log and to the user: at exit nothing else would
    // show that the settings of this run are lost.
    constexpr std::u16string_view kSaveFailed = u"Error saving preferences.";
    writeLog(std::time(nullptr), kSaveFailed);
    client_.showMessage(kSaveFailed);
    return false;
}

bool PreferencesFile::savePreferences(const std::u16string& path)
{
    try {
        // The image is complete before the file is opened, so an exception while the settings are
        // gathered leaves the file on disk alone.
        MemoryDataOutput out;
        writePreferences(out);
        SavingFile file;
        if (!file.open(wideToUtf8(path)))
            return false;
        file.write(std::string_view(reinterpret_cast<const char*>(out.data()), out.size()));
        if (file.commit())
            return true;
        writeLog(0, u"The preferences could not be saved to " + path);
        return false;
    } catch (...) {
        logTrappedException(u"savePreferences");
        return false;
    }
}

void PreferencesFile::writePreferences(DataOutput& out)
{
    // Has to run before any field is written, because it updates the layout that the lines below
    // store.
    if (preferences_.measureWindowLayout)
        preferences_.measureWindowLayout(preferences_.layout);
    const Preferences& p = preferences_;
    const StoredLayout& layout = p.layout;
    const MixSettings& mix = client_.mixes().mix();
    const ProgramOptions& options = client_.options();

    // The fields below follow the tests in readPreferences one for one. A new field belongs
    // directly after this byte, together with a higher kPreferencesVersion and a new first test in
    // the reader; anywhere else it would break the reading of older files.
    out.writeByte(kPreferencesVersion);
    out.writeBoolean(client_.playlists().askAddSavedPlaylist());
    out.writeBoolean(client_.playlists().addSavedPlaylist());
    out.writeBoolean(layout.autoTagCopyFiles);
    out.writeBoolean(layout.autoTagRemoveEmptyFolders);
    out.writeBoolean(layout.autoTagShowSource);
    out.writeBoolean(layout.autoTagIgnoreCase);
    out.writeBoolean(layout.autoTagIgnoreWhitespace);
    writeTextList(out, layout.tagPatternHistory);
    writeTextList(out, layout.sourcePatternHistory);
    writeTextList(out, layout.filePatternHistory);
    out.writeLong(low32(p.reservedA));
    out.writeBoolean(p.offerSampleMix);
    out.writeBoolean(client_.settings.tags.scanVbrExactLength);
    out.writeInt(client_.servicesServer().settings().servicesPort);
    const HttpService* tivo = registeredService<TiVoService>(client_.servicesServer());
    const HttpService* api = registeredService<ApiService>(client_.servicesServer());
    // The live flag goes before the stored one, since it may have changed during the run. Without
    // a registered service the value read at start is written again, so the choice is not lost.
    out.writeBoolean(tivo ? tivo->enabled.load() : layout.tivoServiceEnabled);
    out.writeBoolean(api ? api->enabled.load() : layout.apiServiceEnabled);
    // The shared pointer keeps the server alive while its flag is read. What is stored is whether
    // the server runs at this moment; no server counts as off.
    const std::shared_ptr<SVServer> server = client_.servicesServer().current();
    out.writeBoolean(server && server->running.load());
    out.writeBoolean(client_.settings.tags.showFolderImage);
    out.writeBoolean(layout.genreListShown);
    out.writeBoolean(layout.albumListShown);
    out.writeBoolean(client_.analysis().checkModificationTime());
    // Seconds since 1970 in 32 unsigned bits: good until 2106.
    out.writeInt(static_cast<int32_t>(static_cast<uint32_t>(p.nextUpdateCheck)));
    out.writeBoolean(p.tipsOff);
    out.writeInt(p.tipIndex);
    out.writeBoolean(layout.checkForUpdatesAtStart);
    out.writeBoolean(client_.settings.library.addM3uPlaylists);
    out.writeBoolean(layout.songPictureShown);
    out.writeBoolean(p.offerWatchFolder);
    out.writeInt(static_cast<int32_t>(static_cast<uint32_t>(client_.languages().current())));
    out.writeBoolean(client_.mixes().warnShortMix());
    out.writeBoolean(layout.sourceTreeShown);
    out.writeBoolean(client_.analysis().analysisPendingAtExit());
    out.writeInt(client_.settings.jobs.analysisThreads);
    out.writeLong(low32(p.reservedB));
    // The count and the records come from this one copy, so they agree even if the list changes
    // during the save.
    const std::vector<MusicSource> sources = client_.settings.library.musicSources.all();
    out.writeInt(static_cast<int32_t>(sources.size()));
    for (const MusicSource& source : sources) {
        out.writeBoolean(source.flag);
        out.writeUTF(source.name);
        out.writeInt(source.id);
    }
    out.writeInt(static_cast<int32_t>(client_.settings.jobs.analysisPriority.load()));
    out.writeInt(client_.recommendations().recommendSourceId());
    out.writeBoolean(p.askExitDuringAnalysis);
    out.writeBoolean(client_.analysis().askToStartProcessing());
    out.writeInt(layout.currentOptionsPage);
    out.writeInt(options.defaultPlayer);
    // One copy serves both proxy groups, the credentials here and the host below, so they belong
    // to the same state. Their order follows the reader's tests for versions 9, 8 and 7.
    const ProxySettings proxy = client_.settings.server.proxy();
    out.writeBoolean(proxy.authorise);
    out.writeUTF(proxy.user);
    out.writeUTF(protectedPassword(proxy));
    out.writeBoolean(client_.adding().showDroppedSongs());
    out.writeBoolean(proxy.on);
    out.writeUTF(proxy.host);
    out.writeInt(proxy.port);
    out.writeBoolean(mix.restrictToGenres);
    out.writeUTF(options.skinName);
    out.writeBoolean(layout.restrictSearchToGenres);

    // The window's place as measured now, else as stored; the search panel's corner relative
    // to the main window's (the stored place of the main window when it was not measured).
    const std::optional<WindowRect> window =
        p.measureMainWindow ? p.measureMainWindow() : std::nullopt;
    const WindowRect main = window.value_or(
        WindowRect{layout.windowX, layout.windowY, layout.windowWidth, layout.windowHeight});
    writeRect(out, main);
    out.writeInt(layout.browseBottom);
    const std::optional<WindowRect> panel =
        p.measureSearchPanel ? p.measureSearchPanel() : std::nullopt;
    // With the main window at 100, 80 and the panel at 500, 120 the file gets 400, 40. When the
    // main window has no place there is nothing to measure from, and subtracting kUnplaced would
    // give a meaningless offset, so the stored offset is written as it is.
    if (panel && main.x != StoredLayout::kUnplaced && main.y != StoredLayout::kUnplaced)
        writeRect(out, {panel->x - main.x, panel->y - main.y, panel->width, panel->height});
    else
        writeRect(out, {layout.searchPanelX, layout.searchPanelY, layout.searchPanelWidth,
                        layout.searchPanelHeight});

    out.writeBoolean(client_.settings.server.connectToServer);
    out.writeInt(static_cast<int32_t>(mix.shape.load()));
    out.writeInt(mix.size);
    out.writeInt(static_cast<int32_t>(mix.sizeUnit.load()));
    out.writeInt(mix.style);
    out.writeInt(mix.variety);

    std::vector<int> kinds;
    std::vector<int> widths;
    {
        // Both lists are copied under one lock, so that they describe the same columns; the
        // writing itself happens after the lock is released.
        std::lock_guard lock(client_.viewMutex());
        kinds = client_.songList().columnKinds();
        widths = client_.songList().columnWidths();
    }
    out.writeInt(static_cast<int32_t>(kinds.size()));
    for (size_t i = 0; i < kinds.size(); ++i) {
        out.writeInt(kinds[i]);
        // A width list shorter than the kinds is filled up with defaults, because the reader
        // expects two numbers for each counted column.
        out.writeInt(i < widths.size() ? widths[i] : defaultColumnWidth(kinds[i]));
    }
}

} // namespace sonavix
