/*
 * Mirrors a networked player in a device library and carries changes back to it. Each request
 * opens its own connection through post, which gives the reply as text or an empty string on
 * failure; the other methods pick elements out of that text by name. Requests that change the
 * player carry the update id last received, and their replies bring the next one, so such calls
 * depend on running one after another. The device's mutex guards its texts and the pointer to the
 * player record, while library changes are made under the library's analysis lock, which this code
 * does not hold during an exchange.
 */
#include "devices/NetDevice.h"

#include "devices/NetDeviceManager.h"
#include "devices/PCLink.h"
#include "library/AnalysisLock.h"
#include "library/Library.h"
#include "library/LibraryListener.h"
#include "library/Song.h"
#include "library/UserPlaylist.h"
#include "library/core/ApplicationLog.h"
#include "library/core/PayloadPrefixes.h"
#include "platform/FileDescriptor.h"
#include "platform/Socket.h"
#include "platform/Text.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>

namespace sonavix {

namespace {

// A reply larger than this is cut off: a page of a thousand tracks is far below it.
constexpr size_t kMaxReplyBytes = 64 * 1024 * 1024;
constexpr int kPageSize = 1000;
// With the one second pause after each "busy" reply, a publish gives up after at least 1000
// seconds, nearly 17 minutes.
constexpr int kMaxTransferAttempts = 1000;
// An upload gets, beyond the exchange deadline, the time its file takes at this rate (a slow
// wireless link): a player that takes a byte now and then cannot hold a publish for long.
constexpr int64_t kMinUploadBytesPerSecond = 128 * 1024;

using Clock = std::chrono::steady_clock;

// The socket wait of one exchange: the step, within the exchange's own deadline and the
// call's.
SocketWait exchangeWait(const PlayerRecord& record, const PlayerCall& call)
{
    // The earlier deadline wins. The record's limit starts anew with each exchange, while the
    // call's is a fixed moment shared by all its exchanges: with 30 seconds per exchange and 10
    // left to the call, this one gets 10.
    return SocketWait{
        .step = std::chrono::milliseconds(record.receiveTimeoutMs),
        .deadline = std::min(call.deadline,
                             Clock::now() + std::chrono::milliseconds(record.exchangeDeadlineMs)),
        .cancel = call.cancel};
}

// Whether the wait ended the exchange: its deadline passed or it was cancelled.
bool cutShort(const SocketWait& wait)
{
    return wait.cancelled() || Clock::now() >= wait.deadline;
}

bool cancelled(LibraryListener* listener)
{
    // Without a listener there is nobody to cancel, so the work runs on.
    return listener && listener->isCancelled(0);
}

bool hasContentDataSet(const std::string& reply)
{
    // A plain text search is enough here. The empty string that post gives on failure does not
    // contain the word either, so callers need a single test for a lost exchange and a refusal.
    return reply.find("contentdataset") != std::string::npos;
}

// A device library song for a player object: the texts come in the player's code page.
struct TrackFields {
    // These two are still in the player's encoding and are converted by addPlayerSong; the texts
    // below must be converted by whoever fills the struct.
    std::string folder, fileName;
    std::u16string title, artist, album, genre;
    int index = 0;
    int track = 0;
    int year = 0;
};

// The caller must hold the library's analysis lock. The song is filled in before appendSong takes
// ownership, and the pointer returned is borrowed from the library.
FileSong* addPlayerSong(Library& library, const TrackFields& f)
{
    auto song = std::make_unique<FileSong>();
    song->dateAdded = static_cast<int64_t>(std::time(nullptr));
    // This number is how later syncs recognise the song and how requests name it to the player.
    song->setAttributeNumber(NetDevice::kPlayerIndex, f.index);
    // A player's texts are cut to what the library cache stores.
    const std::u16string folder = fromPlayerText(f.folder);
    const std::u16string fileName = fromPlayerText(f.fileName);
    // The song is given the addresses of strings interned in the library, since the local ones end
    // with this function.
    song->setPooledPath(&library.internString(fitToCacheField(folder)),
                        &library.internString(fitToCacheField(fileName)));
    // A song published while a sync is under way carries the seen mark too, so the sync's final
    // sweep does not take it for one the player dropped.
    song->flags |= SongFlag::kAddedWithoutValues | SongFlag::kSeen;
    song->title = fitToCacheField(f.title);
    song->year = static_cast<int16_t>(std::clamp(playerYear(f.year), -32768, 32767));
    // Clamping comes before the narrowing cast, which would wrap: track 300 is stored as 255 and
    // not as 44.
    library.regroupSong(*song, {.artist = f.artist,
                                .album = f.album,
                                .track = static_cast<uint8_t>(std::clamp(f.track, 0, 255)),
                                .genre = f.genre});
    library.touch(false);
    FileSong* added = library.appendSong(std::move(song));
    library.showAddedSong(*added);
    return added;
}

template <class Record> std::u16string nameOf(const Record* record)
{
    return record ? record->name : std::u16string();
}

} // namespace

std::string PlayerRecord::updateId() const
{
    const std::lock_guard lock(mutex_);
    return updateId_;
}

void PlayerRecord::setUpdateId(std::string_view id)
{
    const std::lock_guard lock(mutex_);
    updateId_ = id;
}

// For replies that may lack an id: the last known one then stays. The lock is left to setUpdateId,
// because taking it here as well would lock the mutex twice.
void PlayerRecord::setUpdateIdIfNotEmpty(std::string_view id)
{
    if (!id.empty())
        setUpdateId(id);
}

NetDevice::NetDevice(NetDeviceManager& manager, std::u16string deviceName)
    : DeviceThunk(manager), manager_(manager)
{
    name = std::move(deviceName);
}

NetDevice::~NetDevice() = default;

// Version 1 holds no texts, version 2 the player name, version 3 the update id and then the name,
// in the order save writes them. Both go into locals first, so a truncated record leaves the
// device as it was.
bool NetDevice::read(DataInput& in)
{
    const int version = in.readByte();
    if (version < 1 || version > 3)
        return false;
    std::u16string id;
    std::u16string player;
    if (version == 3)
        id = in.readUTF();
    if (version >= 2)
        player = in.readUTF();
    if (in.failed())
        return false;
    const std::lock_guard lock(mutex_);
    savedUpdateId_ = std::move(id);
    playerName_ = std::move(player);
    return true;
}

void NetDevice::save(DataOutput& out) const
{
    std::u16string id;
    std::u16string player;
    {
        // The player record's own mutex is taken inside this one by updateId(); code that took
        // them the other way round could deadlock. Without a player record, the id read or saved
        // earlier is written again.
        const std::lock_guard lock(mutex_);
        if (record_) {
            savedUpdateId_ = fromPlayerText(record_->updateId());
            fitToCacheField(savedUpdateId_);
        }
        id = savedUpdateId_;
        player = playerName_;
    }
    out.writeByte(kRecordVersion);
    out.writeUTF(id);
    out.writeUTF(player);
}

std::u16string NetDevice::playerName() const
{
    const std::lock_guard lock(mutex_);
    return playerName_;
}

void NetDevice::setPlayerName(std::u16string_view text)
{
    const std::lock_guard lock(mutex_);
    playerName_ = fitToCacheField(text);
}

std::u16string NetDevice::savedUpdateId() const
{
    const std::lock_guard lock(mutex_);
    return savedUpdateId_;
}

void NetDevice::setSavedUpdateId(std::u16string_view id)
{
    const std::lock_guard lock(mutex_);
    savedUpdateId_ = fitToCacheField(id);
}

std::shared_ptr<PlayerRecord> NetDevice::playerRecord() const
{
    const std::lock_guard lock(mutex_);
    // The caller gets a share in the record, so an exchange in progress keeps it alive even when
    // setPlayerRecord swaps in another.
    return record_;
}

void NetDevice::setPlayerRecord(std::shared_ptr<PlayerRecord> record)
{
    const std::lock_guard lock(mutex_);
    record_ = std::move(record);
}

std::chrono::milliseconds NetDevice::exchangeDeadline() const
{
    const std::shared_ptr<PlayerRecord> record = playerRecord();
    return std::chrono::milliseconds(record ? record->exchangeDeadlineMs
                                            : kPlayerExchangeDeadlineMs);
}

std::u16string NetDevice::displayName() const
{
    const std::u16string player = playerName();
    return player.empty() ? u"Philips HAS" : player;
}

bool NetDevice::refresh()
{
    Library* library = engine();
    // A full sync, so songs and playlists the player no longer lists are removed from the library.
    return library && synchronise(*library, false);
}

bool NetDevice::acceptsSong(const Song& song) const
{
    // Judged by the file name alone; the file is not opened. publishSong makes the same test again
    // before it sends anything.
    return !playerMediaType(song.fileName()).empty();
}

Song* NetDevice::publishSong(Song& song, LibraryListener* listener)
{
    Library* library = engine();
    return library ? publishSong(song, *library, listener) : nullptr;
}

// Sends one request over a new connection and collects the reply. A missing player record, an
// oversized request, a failed connection and a passed deadline all give an empty string, so
// callers cannot tell them apart.
std::string NetDevice::post(std::string_view request, const PlayerCall& call) const
{
    const std::shared_ptr<PlayerRecord> record = playerRecord();
    if (!record || request.size() > kMaxRequestBytes)
        return {};
    const SocketWait wait = exchangeWait(*record, call);
    Socket socket;
    if (!socket.connect(record->address.sin_addr, ntohs(record->address.sin_port), wait))
        return {};
    const std::string envelope = postEnvelope(request);
    socket.sendAll(envelope.data(), envelope.size(), wait);
    std::string reply;
    char piece[16384];
    bool closed = false;
    // The size is tested before each receive, so a reply can exceed the limit by up to 16383
    // bytes.
    while (reply.size() < kMaxReplyBytes) {
        const long got = socket.receiveSome(piece, sizeof piece, wait);
        // Zero means the player closed the connection, the one sure sign of a complete reply. A
        // negative result also ends the loop but leaves this false, so the deadline is checked
        // afterwards.
        closed = got == 0;
        if (got <= 0)
            break;
        reply.append(piece, static_cast<size_t>(got));
    }
    // A player that falls silent ends its reply (what came is the reply); one that had not
    // finished by the deadline sent no whole reply.
    if (!closed && cutShort(wait))
        return {};
    return reply;
}

bool NetDevice::uploadFile(const sockaddr_in& address, int port, std::string_view objectName,
                           const Song& song, std::chrono::milliseconds exchangeDeadline)
{
    const FileDescriptor file(song.fullPath(), O_RDONLY | O_CLOEXEC);
    struct stat status;
    // The size comes from the open descriptor, so it belongs to the very file that is read below.
    // The range test has to precede the cast to 16 bits, which would turn port 65537 into 1. An
    // empty file is refused as well.
    if (!file.isOpen() || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_size <= 0 || port <= 0 || port > 65535)
        return false;
    // A file of 13107200 bytes gets 100 seconds on top of the exchange deadline; one below 128 KiB
    // gets nothing extra, as the division drops the fraction.
    const SocketWait wait{.step = std::chrono::milliseconds(10000),
                          .deadline =
                              Clock::now() + exchangeDeadline +
                              std::chrono::seconds(status.st_size / kMinUploadBytesPerSecond)};
    Socket socket;
    if (!socket.connect(address.sin_addr, static_cast<uint16_t>(port), wait))
        return false;
    std::string header =
        "PUT /" + std::string(objectName) + " " + std::to_string(status.st_size) + "\r\n";
    // The zero byte is part of the header and is counted by size(). It is appended on its own
    // because inside the literal it would end the C string and be lost.
    header += '\0';
    if (socket.sendAll(header.data(), header.size(), wait) != header.size())
        return false;
    // The file goes in pieces as it is read: a song never has to fit in memory.
    std::vector<char> piece(64 * 1024);
    // Exactly the announced number of bytes is sent. A file that grows meanwhile is cut at the old
    // size, and one that shrinks makes read return 0, which fails the upload.
    int64_t left = status.st_size;
    while (left > 0) {
        const ssize_t got = ::read(file.get(), piece.data(),
                                   static_cast<size_t>(std::min<int64_t>(left, piece.size())));
        if (got <= 0)
            return false;
        if (socket.sendAll(piece.data(), static_cast<size_t>(got), wait) !=
            static_cast<size_t>(got))
            return false;
        left -= got;
    }
    return true;
}

bool NetDevice::changeSucceeded(const std::string& reply) const
{
    const std::shared_ptr<PlayerRecord> record = playerRecord();
    const std::string id = xmlElementText(reply, nullptr, "updateid");
    const bool success = xmlElementText(reply, nullptr, "status") == "success";
    if (record) {
        // A success replaces the id with whatever the reply holds. After a failure the id is taken
        // only if there is one, so an empty reply from a lost exchange leaves the known id in
        // place.
        if (success)
            record->setUpdateId(id);
        else
            record->setUpdateIdIfNotEmpty(id);
    }
    return success;
}

// Walks all pages below a node and hands each raw "contentdata" element to the callback. False
// means a page was not a content reply or the callback stopped the walk; elements handed over
// before that have already been dealt with.
bool NetDevice::readPlayable(long nodeId, const PlayerCall& call,
                             const std::function<bool(std::string_view)>& each) const
{
    int first = 0;
    int pages = 0;
    int pageLimit = 1;
    for (;;) {
        const std::string reply = post(playableDataRequest(nodeId, first, kPageSize), call);
        if (!hasContentDataSet(reply))
            return false;
        const long total = xmlElementLong(reply, "totnumelem");
        const int from = xmlElementInt(reply, "fromindex");
        const int count = xmlElementInt(reply, "numelem");
        // Fixed by the first page, so a total that grows from reply to reply cannot prolong the
        // walk. A total of 2500 allows 2500 / 1000 + 1 = 3 pages.
        if (pages == 0)
            pageLimit = static_cast<int>(std::clamp<long>(total / kPageSize + 1, 1, 1 << 20));
        ++pages;
        long position = 0;
        int read = 0;
        // The position turns negative when no further element is found, so a count larger than
        // what was sent does no harm.
        for (int i = 0; i < count && position >= 0; ++i) {
            const std::string element = xmlElementRaw(reply, &position, "contentdata");
            if (position < 0)
                break;
            ++read;
            if (!each(element))
                return false;
        }
        // The next page starts past what we asked and read, or past what the player says it
        // sent when that is further: a player that repeats its fromindex cannot make us loop.
        const long next = std::max<long>(long(first) + read, long(from) + std::max(count, 0));
        // With 2500 elements in full pages, next is 1000, 2000 and then 2500, which ends the walk.
        // An empty page ends it too, and the INT32_MAX test keeps the cast below in range.
        if (read == 0 || next >= total || pages >= pageLimit || next > INT32_MAX)
            return true;
        first = static_cast<int>(next);
    }
}

// Works by mark and sweep: the seen marks are cleared, set again for each song the player lists,
// and what stays unmarked is removed at the end. A failed exchange or a cancel returns before the
// sweep, so a partial listing removes nothing, though songs added up to then remain. With
// navigationOnly it stops once the update id and the menu are refreshed, leaving songs and
// playlists alone.
bool NetDevice::synchronise(Library& library, bool navigationOnly, const PlayerCall& call)
{
    LibraryListener* listener = library.listener();
    if (!navigationOnly) {
        const AnalysisLockGuard lock(library.analysisLock());
        for (size_t i = 0; i < library.songCount(); ++i)
            library.songAt(i)->flags &= ~SongFlag::kSeen;
    }
    const std::shared_ptr<PlayerRecord> record = playerRecord();
    const std::string root = post(rootNavigationRequest(), call);
    if (!hasContentDataSet(root))
        return false;
    if (record)
        record->setUpdateId(xmlElementText(root, nullptr, "updateid"));
    // The call's own menu goes before the manager's. It is cleared only now that a usable reply is
    // in hand, so a failed exchange leaves the old entries standing.
    HasMenu* menu = call.menu ? call.menu : manager_.menu();
    if (menu)
        menu->clear();
    long playlistsNode = -1;
    long tracksNode = -1;
    long position = 0;
    while (position >= 0) {
        const std::string element = xmlElementRaw(root, &position, "contentdata");
        if (position < 0)
            break;
        const std::string nodeName = xmlElementText(element, nullptr, "name");
        const long node = xmlElementLong(element, "nodeid");
        // The track node is remembered for reading but gets no menu entry. "Playlists" is both
        // remembered and shown, the three other known names are just shown, and unknown ones are
        // passed over.
        if (nodeName == "All tracks") {
            tracksNode = node;
            continue;
        }
        if (nodeName == "Playlists")
            playlistsNode = node;
        else if (nodeName != "Artists" && nodeName != "Albums" && nodeName != "Genres")
            continue;
        if (menu)
            menu->addEntry(fromPlayerText(nodeName), node);
    }
    // Both nodes are required even for a navigation refresh; by this point the menu has been
    // filled with what was found.
    if (tracksNode < 0 || playlistsNode < 0)
        return false;
    if (navigationOnly)
        return true;

    // Spares a walk through the whole library for each element received. Songs whose index is 0
    // are left out, as 0 stands for no player object.
    std::unordered_map<int, Song*> byIndex;
    {
        const AnalysisLockGuard lock(library.analysisLock());
        for (size_t i = 0; i < library.songCount(); ++i) {
            Song* song = library.songAt(i);
            if (const int index = playerIndex(*song))
                byIndex.emplace(index, song);
        }
    }
    const bool songsRead = readPlayable(tracksNode, call, [&](std::string_view element) {
        if (cancelled(listener))
            return false;
        TrackFields f;
        f.index = xmlElementInt(element, "nodeid");
        // Taken per element and not around the whole read, so the lock is free while the next page
        // is fetched.
        const AnalysisLockGuard lock(library.analysisLock());
        Song* song = nullptr;
        if (const auto known = byIndex.find(f.index); known != byIndex.end())
            song = known->second;
        // A song already known keeps its stored texts; its element is used for the index alone.
        if (song) {
            song->setAttributeNumber(kPlayerIndex, f.index);
        } else {
            std::tie(f.folder, f.fileName) =
                splitPlayerUrl(xmlElementText(element, nullptr, "url"));
            f.title = fromPlayerText(xmlElementText(element, nullptr, "title"));
            f.artist = fromPlayerText(xmlElementText(element, nullptr, "artist"));
            f.album = fromPlayerText(xmlElementText(element, nullptr, "album"));
            f.genre = fromPlayerText(xmlElementText(element, nullptr, "genre"));
            f.track = xmlElementInt(element, "trackno");
            // Left as it is, this value would be clamped to track 255 by addPlayerSong.
            if (f.track == 9999)
                f.track = 0;
            f.year = xmlElementInt(element, "year");
            song = addPlayerSong(library, f);
            // Entered at once, so an index that turns up again, on overlapping pages for instance,
            // finds this song and does not add a second one.
            byIndex.emplace(f.index, song);
        }
        song->flags |= SongFlag::kSeen;
        return true;
    });
    if (!songsRead)
        return false;
    {
        const AnalysisLockGuard lock(library.analysisLock());
        library.updateStatistics();
    }
    if (cancelled(listener))
        return false;

    // Playlists are tracked by pointer in this list, where songs use a flag.
    std::vector<const UserPlaylist*> seen;
    const bool playlistsRead = readPlayable(playlistsNode, call, [&](std::string_view element) {
        if (cancelled(listener))
            return false;
        const std::u16string listName = fromPlayerText(xmlElementText(element, nullptr, "name"));
        const int index = xmlElementInt(element, "nodeid");
        UserPlaylist* playlist = nullptr;
        bool added = false;
        {
            const AnalysisLockGuard lock(library.analysisLock());
            playlist = findPlaylistByPlayerIndex(library, index);
            if (!playlist) {
                auto made = std::make_unique<UserPlaylist>();
                made->setAttribute(UserPlaylist::kDeviceAttribute, index);
                playlist = library.addPlaylist(std::move(made));
                added = true;
            }
            // Set for known playlists as well, which is how a rename on the player arrives here.
            playlist->setName(listName);
            seen.push_back(playlist);
        }
        // The inner block has released the lock by now, so the listener is called without it.
        if (added && listener)
            listener->playlistAdded(playlist, 0);
        return true;
    });
    if (!playlistsRead)
        return false;

    const AnalysisLockGuard lock(library.analysisLock());
    // Collected first and removed afterwards, so that removal does not disturb the walk by index.
    std::vector<Song*> unseen;
    for (size_t i = 0; i < library.songCount(); ++i) {
        if (!(library.songAt(i)->flags & SongFlag::kSeen))
            unseen.push_back(library.songAt(i));
    }
    for (Song* song : unseen)
        library.removeSong(song);
    std::vector<UserPlaylist*> gone;
    for (size_t i = 0; i < library.playlistCount(); ++i) {
        UserPlaylist* playlist = library.playlistAt(i);
        // Whatever the player did not list goes, including a playlist that has no player index.
        if (std::find(seen.begin(), seen.end(), playlist) == seen.end())
            gone.push_back(playlist);
    }
    for (UserPlaylist* playlist : gone)
        library.removePlaylist(playlist);
    return true;
}

// Publishing takes three exchanges: create the object, upload the file to the resource named in
// the reply, then ask until the player reports the transfer complete. The library gets its song
// only after the last one succeeds; a failure or cancel before that returns null and adds nothing.
Song* NetDevice::publishSong(Song& song, Library& library, LibraryListener* listener)
{
    const std::shared_ptr<PlayerRecord> record = playerRecord();
    CreateObjectFields fields;
    fields.mediaType = playerMediaType(song.fileName());
    if (!record || fields.mediaType.empty())
        return nullptr;
    fields.updateId = record->updateId();
    fields.artist = toPlayerText(nameOf(song.artist));
    fields.album = toPlayerText(nameOf(song.album()));
    fields.genre = toPlayerText(nameOf(song.genre));
    fields.title = toPlayerText(song.title);
    fields.track = song.track;
    fields.year = song.year;
    if (song.isAnalysed()) {
        const std::vector<uint8_t> payload = song.analysisPayload(false);
        // The player keeps the base64 block; the prefix text names it in tags only.
        if (payload.size() > kAnalysisPayloadPrefix.size())
            fields.analysisBase64.assign(payload.begin() + kAnalysisPayloadPrefix.size(),
                                         payload.end());
    }
    const std::string created = post(createObjectRequest(fields));
    if (xmlElementText(created, nullptr, "status") != "success")
        return nullptr;
    // Stored before the upload starts, because creating the object has already given the player a
    // new id.
    record->setUpdateId(xmlElementText(created, nullptr, "updateid"));
    const int index = xmlElementInt(created, "index");
    const std::string resource = xmlElementText(created, nullptr, "importresource");
    try {
        // Only the port and the object name come from the reply; the host is the address in the
        // player record.
        if (!uploadFile(record->address, importResourcePort(resource),
                        importResourceObjectName(resource), song,
                        std::chrono::milliseconds(record->exchangeDeadlineMs)))
            return nullptr;
    } catch (...) {
        logTrappedException(u"NetDevice::uploadFile");
        return nullptr;
    }
    bool done = false;
    // Only "busy" leads to another attempt. Any other status ends the publish, including the empty
    // one of a lost exchange. Cancelling is noticed between attempts, so it can take a pause and
    // an exchange to act.
    for (int attempt = 0; attempt < kMaxTransferAttempts && !done; ++attempt) {
        if (cancelled(listener))
            return nullptr;
        const std::string reply = post(transferCompleteRequest(index, fields.title));
        const std::string status = xmlElementText(reply, nullptr, "status");
        if (status == "busy") {
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            continue;
        }
        if (status != "success") {
            record->setUpdateIdIfNotEmpty(xmlElementText(reply, nullptr, "updateid"));
            return nullptr;
        }
        record->setUpdateId(xmlElementText(reply, nullptr, "updateid"));
        done = true;
    }
    if (!done)
        return nullptr;
    // The texts come from the source song and not from the reply, while the path is split from the
    // resource just as a sync splits a track's url.
    TrackFields f;
    f.index = index;
    std::tie(f.folder, f.fileName) = splitPlayerUrl(resource);
    f.title = song.title;
    f.artist = nameOf(song.artist);
    f.album = nameOf(song.album());
    f.genre = nameOf(song.genre);
    f.track = song.track;
    f.year = song.year;
    const AnalysisLockGuard lock(library.analysisLock());
    return addPlayerSong(library, f);
}

// Changes the player alone; the library's own song is not touched here.
bool NetDevice::removeSong(Song& song)
{
    const std::shared_ptr<PlayerRecord> record = playerRecord();
    if (!record)
        return false;
    return changeSucceeded(post(
        destroyObjectRequest(record->updateId(), playerIndex(song), toPlayerText(song.title))));
}

bool NetDevice::deletePlaylist(UserPlaylist& playlist)
{
    const std::shared_ptr<PlayerRecord> record = playerRecord();
    if (!record)
        return false;
    return changeSucceeded(post(deletePlaylistRequest(record->updateId(), playerIndex(playlist),
                                                      toPlayerText(playlist.name))));
}

bool NetDevice::createPlaylist(UserPlaylist& playlist)
{
    const std::shared_ptr<PlayerRecord> record = playerRecord();
    if (!record)
        return false;
    const std::string reply =
        post(createPlaylistRequest(record->updateId(), toPlayerText(playlist.name)));
    if (!changeSucceeded(reply))
        return false;
    // The index in the reply becomes the playlist's identity on the player. insertPlaylistTrack
    // reads it, so creation has to come first.
    playlist.setAttribute(UserPlaylist::kDeviceAttribute, xmlElementInt(reply, "index"));
    return true;
}

bool NetDevice::insertPlaylistTrack(UserPlaylist& playlist, Song& song)
{
    const std::shared_ptr<PlayerRecord> record = playerRecord();
    if (!record)
        return false;
    return changeSucceeded(
        post(insertTrackRequest(record->updateId(), playerIndex(playlist), playerIndex(song), -1)));
}

// Replaces the player's list as a whole: delete the old one, create a new one, then insert the
// songs one by one. Each step sends the update id left by the step before it.
bool NetDevice::savePlaylist(UserPlaylist& playlist)
{
    if (playerIndex(playlist) != 0) {
        if (!deletePlaylist(playlist))
            return false;
        // The old list is gone: a failed create must not leave its index behind.
        playlist.removeAttribute(UserPlaylist::kDeviceAttribute);
    }
    if (!createPlaylist(playlist))
        return false;
    // One song that fails does not stop the others. If the second of three entries cannot be
    // resolved, the first and third are still inserted, the result is false and the modified flag
    // is left as it was.
    bool result = true;
    Library* library = engine();
    std::vector<SongRef> entries = playlist.entries();
    for (SongRef& entry : entries) {
        Song* song = entry.resolve(library);
        if (!song || !insertPlaylistTrack(playlist, *song))
            result = false;
    }
    if (result)
        playlist.modified = false;
    return result;
}

bool NetDevice::loadPlaylist(UserPlaylist& playlist)
{
    Library* library = engine();
    {
        // The lock is optional because a device without an engine has no library to lock. It ends
        // with this block, before the exchanges begin; if they fail, the playlist stays empty and
        // is not marked loaded.
        std::optional<AnalysisLockGuard> lock;
        if (library)
            lock.emplace(library->analysisLock());
        playlist.clear();
    }
    std::vector<Song*> songs;
    const bool read = readPlayable(playerIndex(playlist), {}, [&](std::string_view element) {
        if (!library)
            return true;
        const AnalysisLockGuard lock(library->analysisLock());
        // Entries are matched by url and not by index. One that the library does not hold is left
        // out without failing the load, so a sync should come first.
        if (Song* song = findSongByUrl(*library, xmlElementText(element, nullptr, "url")))
            songs.push_back(song);
        return true;
    });
    if (!read)
        return false;
    std::optional<AnalysisLockGuard> lock;
    if (library)
        lock.emplace(library->analysisLock());
    // Songs are added in the order the player listed them, repeats included, under a lock held
    // until the method returns.
    for (Song* song : songs)
        playlist.addSong(song);
    playlist.loaded = true;
    return true;
}

// Adds to the given menu page without clearing it. Elements without a positive node are skipped,
// and the result is true even when there is no menu to fill.
bool NetDevice::requestNavData(int nodeId, int page, const PlayerCall& call)
{
    const std::string reply = post(nodeNavigationRequest(nodeId), call);
    if (!hasContentDataSet(reply))
        return false;
    HasMenu* menu = call.menu ? call.menu : manager_.menu();
    long position = 0;
    while (position >= 0) {
        const std::string element = xmlElementRaw(reply, &position, "contentdata");
        if (position < 0)
            break;
        const long node = xmlElementLong(element, "nodeid");
        if (node > 0 && menu)
            menu->addNode(page, fromPlayerText(xmlElementText(element, nullptr, "name")), node,
                          fromPlayerText(xmlElementText(element, nullptr, "url")));
    }
    return true;
}

bool NetDevice::requestLikeNodes(int index, const PlayerCall& call)
{
    if (index == 0)
        return false;
    // The reply is ignored: true says that the request was attempted, not that the player acted on
    // it.
    post(likeNodesRequest(index), call);
    return true;
}

bool NetDevice::resyncIfNetwork(DeviceThunk& device, const PlayerCall& call)
{
    // The type test must come before the cast below. Only the navigation is refreshed, so songs
    // and playlists stay as they are.
    if (device.factory->typeId() != NetDeviceManager::kTypeId)
        return false;
    Library* library = device.engine();
    return library && static_cast<NetDevice&>(device).synchronise(*library, true, call);
}

int playerIndex(const Song& song)
{
    return song.attributeNumber(NetDevice::kPlayerIndex);
}

int playerIndex(const UserPlaylist& playlist)
{
    return playlist.attribute(UserPlaylist::kDeviceAttribute);
}

// Walks the songs in library order and returns the first match, or null. The caller should hold
// the analysis lock, as the pointer belongs to the library.
Song* findSongByPlayerIndex(const Library& library, int index)
{
    for (size_t i = 0; i < library.songCount(); ++i) {
        if (playerIndex(*library.songAt(i)) == index)
            return library.songAt(i);
    }
    return nullptr;
}

UserPlaylist* findPlaylistByPlayerIndex(const Library& library, int index)
{
    for (size_t i = 0; i < library.playlistCount(); ++i) {
        if (playerIndex(*library.playlistAt(i)) == index)
            return library.playlistAt(i);
    }
    return nullptr;
}

Song* findSongByUrl(const Library& library, std::string_view url)
{
    for (size_t i = 0; i < library.songCount(); ++i) {
        // The comparison is made in the player's encoding, so each song's path is converted anew
        // on every call; the cost grows with the library for each url looked up.
        if (toPlayerText(library.songAt(i)->fullPath()) == url)
            return library.songAt(i);
    }
    return nullptr;
}

std::shared_ptr<NetDevice> firstConnectedNetDevice(const DeviceRegistry& devices)
{
    for (const std::shared_ptr<DeviceThunk>& device : devices.devices()) {
        // The type test justifies the cast. The result shares ownership, so the device outlives a
        // request even if it leaves the registry meanwhile.
        if (device->factory->typeId() == NetDeviceManager::kTypeId && device->connected)
            return std::static_pointer_cast<NetDevice>(device);
    }
    return nullptr;
}

bool requestNavDataOnNetDevice(const DeviceRegistry& devices, int page, int nodeId,
                               const PlayerCall& call)
{
    const std::shared_ptr<NetDevice> device = firstConnectedNetDevice(devices);
    // The page and the node change places here: this function takes the page first, the method
    // takes the node first. Both are int, so the compiler would not notice a mix-up. False covers
    // both no connected player and a failed request.
    return device && device->requestNavData(nodeId, page, call);
}

bool requestLikeNodesOnNetDevice(const DeviceRegistry& devices, int index, const PlayerCall& call)
{
    const std::shared_ptr<NetDevice> device = firstConnectedNetDevice(devices);
    return device && device->requestLikeNodes(index, call);
}

} // namespace sonavix
