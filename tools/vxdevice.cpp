// vxdevice: the device registry from outside, for trying devices and for tests. Each run
// starts as the program does (the saved devices loaded, every device type scanning) and ends
// with every device removed (libraries saved). Its command line is kUsage below, which
// "vxdevice --help" prints.

#include "devices/DevicePropsModel.h"
#include "devices/DiskDeviceManager.h"
#include "devices/NetDeviceManager.h"
#include "devices/PCLink.h"
#include "library/Library.h"
#include "library/UserPlaylist.h"
#include "platform/Path.h"
#include "platform/Text.h"
#include "platform/Volumes.h"
#include "tools/DeviceOptions.h"
#include "tools/ToolUsage.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace sonavix;

namespace {

// Drives the device registry from the command line, one command per run. main takes the leading
// options, builds a Devices object, starts it and hands the command with its arguments to run,
// which does the work itself or calls the matching helper. Commands that name a device resolve it
// through findDevice, which may wait for a network player or open a folder as a disk device.
// Results go to standard output as lines, and failures come back as an exit status. The devices
// must be started before run, and they are stopped after it, also when run ends in a caught
// exception.
constexpr char kUsage[] =
    "usage: vxdevice [--devices-folder DIR] [--nodiskscan] [--sys DIR]\n"
    "                [--philips [--broadcast ADDR[:PORT]] [--listen ADDR[:PORT]]\n"
    "                [--player-deadline MS]] COMMAND ...\n"
    "Commands:\n"
    "  scan                             one line per device: name, type word, connected 0/1,\n"
    "                                   display name, root, label, serial (8 hex digits), kind\n"
    "  open ROOT                        opens a folder or volume root as a device\n"
    "  publish DEVICE CACHE SONGPATH... copies songs of a library cache to the device\n"
    "  publish-file DEVICE FILE...      copies song files to the device by their own tags\n"
    "                                   (\"published DEST\" or \"failed PATH\" per line)\n"
    "  refresh DEVICE                   brings the device's library up to date\n"
    "  songs DEVICE                     the full paths of the device library's songs\n"
    "  playlist DEVICE NAME SONGPATH... a new playlist of those songs saved on the device\n"
    "  remove DEVICE [--delete-files]   forgets the device (and deletes its saved files)\n"
    "  probe DEVICE-OR-IMAGE            \"label=L serial=XXXXXXXX\" of a device's or image's\n"
    "                                   volume\n"
    "  props DEVICE-OR-CACHE            the properties dialog's size and text lines\n"
    "With --philips, on network players:\n"
    "  discover SECONDS                 scans, waits, lists the devices as scan does\n"
    "  sync DEVICE                      synchronises a player's library with the player\n"
    "  songs DEVICE                     the player's songs: index, path, title, artist,\n"
    "                                   album, track, year (tab-separated)\n"
    "  load-playlist DEVICE NAME        reads a player's playlist, prints its songs' paths\n"
    "  remove-song DEVICE INDEX         removes the song of that player index from the player\n"
    "--philips adds the network player type: the scan announces the program (to each\n"
    "broadcast interface, or to --broadcast) and players answer on --listen (0.0.0.0:42591).\n"
    "A command on a player first waits up to 5 s for its answer; each exchange with the\n"
    "player then ends after --player-deadline milliseconds (20000) however the player paces\n"
    "its reply, failing the command. --devices-folder is where the device records live;\n"
    "with --nodiskscan scans only reconnect and disconnect the known disk devices; --sys DIR\n"
    "reads the system's /sys tree from DIR.\n"
    "DEVICE is a thunk name or a root; an unknown root is opened as \"open\" does. The exit\n"
    "status is 1 when the operation failed, 2 for a wrong command line.\n";

// main sets this once from the parsed options, before run is called; findDevice reads it to decide
// whether to wait for a player.
bool philips = false;

// Adds the newline itself, so callers pass bare text.
void print(const std::u16string& text)
{
    std::fputs((wideToUtf8(text) + "\n").c_str(), stdout);
}

// A kind without a case of its own prints as Disk, so the column is never empty.
const char* kindWord(int kind)
{
    switch (kind) {
    case DiskDevice::IPod:
        return "IPod";
    case DiskDevice::BrevantPlayer:
        return "BrevantPlayer";
    default:
        return "Disk";
    }
}

// The cast to unsigned keeps a negative serial at eight digits: -1 gives FFFFFFFF, and 26 gives
// 0000001A.
std::string hex8(int32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X", static_cast<uint32_t>(value));
    return text;
}

// stat follows symbolic links, so a link to a regular file counts. A directory, a missing path or
// a failed stat gives false.
bool isFile(const std::string& path)
{
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

std::u16string absolute(const std::string& path)
{
    return normalizePath(utf8ToWide(path));
}

// The listed device of that thunk name or root; with open, an unknown root is opened.
std::shared_ptr<DeviceThunk> listedDevice(Devices& devices, const std::u16string& wide)
{
    // The first match in registry order wins. A thunk name matches for a device of either type,
    // but the display name counts only for network players. This searches the list and opens
    // nothing; null means no match.
    for (const auto& device : devices.registry.devices()) {
        if (device->name == wide ||
            (device->factory == &devices.players && device->displayName() == wide))
            return device;
    }
    return nullptr;
}

// Goes from the least to the most intrusive way of finding a device: a listed name, then the root
// of a known disk device, then opening the directory, and that last step only if open is true.
// Null means that none of them applied.
std::shared_ptr<DeviceThunk> findDevice(Devices& devices, const std::string& argument, bool open)
{
    const std::u16string wide = utf8ToWide(argument);
    if (philips) {
        // The player answers the run's scan on its own time.
        for (int i = 0; i < 100; ++i) {
            // Searched afresh on each round, because the player may be added or become connected
            // while this thread sleeps.
            const auto device = listedDevice(devices, wide);
            // A disk device is returned at once, connected or not; only a player has to be
            // connected to end the wait early.
            if (device && (device->connected || device->factory != &devices.players))
                return device;
            // 100 rounds of 50 ms make the 5 second limit. With --philips an argument that is not
            // listed, such as a folder still to be opened, waits the whole time before the steps
            // below are tried.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    // After the wait a listed player is accepted even if it is still not connected, and the
    // command then succeeds or fails on it.
    if (const auto device = listedDevice(devices, wide))
        return device;
    // Without a slash the argument counts as a device name and not as a path, so a folder music
    // has to be written ./music. The single dot is the one exception.
    if (argument.find('/') == std::string::npos && argument != ".")
        return nullptr;
    const std::u16string root = deviceRoot(absolute(argument));
    for (const auto& device : devices.registry.devices()) {
        // The factory test has to come before the cast: the registry also lists players, and a
        // static_cast of one of those to DiskDevice would be undefined behaviour.
        if (device->factory == &devices.disks && static_cast<DiskDevice&>(*device).root() == root)
            return device;
    }
    // probe passes open as false, so that asking about a folder does not turn it into a device.
    if (!open || !isDirectory(root))
        return nullptr;
    return devices.disks.openDrive(root, u"Disk", false);
}

// Null for a player and for a null device. The pointer refers to the object the shared_ptr holds,
// so it must not be kept longer than that.
DiskDevice* diskOf(Devices& devices, const std::shared_ptr<DeviceThunk>& device)
{
    return device && device->factory == &devices.disks ? static_cast<DiskDevice*>(device.get())
                                                       : nullptr;
}

// A disk device prints eight tab-separated fields and other devices only the first four, so a
// reader of this output must accept both lengths.
void printDevice(const DeviceThunk& device)
{
    std::string line = wideToUtf8(device.name) + "\t" + device.typeName() + "\t" +
                       (device.connected ? "1" : "0") + "\t" + wideToUtf8(device.displayName());
    if (const auto* disk = dynamic_cast<const DiskDevice*>(&device))
        line += "\t" + wideToUtf8(disk->root()) + "\t" + wideToUtf8(disk->volumeLabel()) + "\t" +
                hex8(disk->volumeSerial()) + "\t" + kindWord(disk->kind);
    std::puts(line.c_str());
}

// Goes on after a failure, so each path gets its own line; a single failure is enough for status
// 1. With a cache the songs come from that library, and with a null cache the files themselves are
// handed to the device.
int publish(DeviceThunk& device, const std::vector<std::string>& paths, Library* cache)
{
    int failed = 0;
    for (const std::string& path : paths) {
        Song* copy = nullptr;
        if (cache) {
            const std::u16string full = absolute(path);
            // The library is searched by folder and file name: /music/a/b.mp3 is split into
            // /music/a and b.mp3, and the slash between them is dropped.
            const size_t slash = full.rfind(u'/');
            // A path the cache does not hold leaves copy null, so it is reported as failed just
            // like a copy that the device could not make.
            if (FileSong* song =
                    cache->findSongByFile(full.substr(0, slash), full.substr(slash + 1)))
                copy = device.publishSong(*song, nullptr);
        } else {
            copy = device.publishFile(absolute(path), nullptr);
        }
        if (copy) {
            std::printf("published %s\n", wideToUtf8(copy->fullPath()).c_str());
        } else {
            std::printf("failed %s\n", path.c_str());
            ++failed;
        }
    }
    return failed == 0 ? 0 : 1;
}

// Saves a new playlist on the device first and adds it to the device's library only when that
// worked. On an early return the unique_ptr frees the playlist, but songs already published on the
// way are not taken back.
int savePlaylist(DeviceThunk& device, const std::string& name,
                 const std::vector<std::string>& paths)
{
    Library* library = device.engine();
    // Null for a network player. From here on this pointer chooses between the two ways of finding
    // songs and of naming the result.
    DiskDevice* disk = dynamic_cast<DiskDevice*>(&device);
    if (!library || !device.supportsPlaylists())
        return 1;
    auto playlist = std::make_unique<UserPlaylist>();
    playlist->setName(utf8ToWide(name));
    playlist->loaded = true;
    if (disk)
        disk->markPlaylistDirty(*playlist);
    for (const std::string& path : paths) {
        // A player's songs are named by their URLs.
        if (!disk) {
            // A player's song has to be in its library already. Nothing is published on this
            // branch, so the first unknown URL ends the command.
            Song* song = findSongByUrl(*library, toPlayerText(utf8ToWide(path)));
            if (!song) {
                std::printf("failed %s\n", path.c_str());
                return 1;
            }
            playlist->addSong(song);
            continue;
        }
        const std::u16string full = absolute(path);
        const size_t slash = full.rfind(u'/');
        Song* song = library->findSongByFile(full.substr(0, slash), full.substr(slash + 1));
        // The path may name a song already on the device or a file elsewhere; the latter is
        // published first, and the playlist then refers to the device's copy.
        if (!song)
            song = device.publishFile(full, nullptr);
        if (!song) {
            std::printf("failed %s\n", path.c_str());
            return 1;
        }
        playlist->addSong(song);
    }
    if (!device.savePlaylist(*playlist))
        return 1;
    // Has to stay above the move into the library, which leaves playlist null.
    std::printf("saved %s\n", wideToUtf8(disk ? playlist->path : playlist->name).c_str());
    library->addPlaylist(std::move(playlist));
    library->touch(false);
    return 0;
}

int props(Devices& devices, const std::string& argument)
{
    // Declared outside the if because it owns a library read from a cache file, which the rest of
    // the function uses through the plain pointer.
    std::unique_ptr<Library> loaded;
    Library* library = nullptr;
    // The file test comes before the device lookup, so an argument that fits both is read as a
    // cache.
    if (isFile(argument)) {
        loaded = Library::load(absolute(argument), false, LibrarySettings::defaults(), 0, nullptr,
                               &devices.registry);
        library = loaded.get();
    } else if (const auto device = findDevice(devices, argument, true)) {
        library = device->engine();
    }
    if (!library)
        return 1;
    const DevicePropsChoice choice = chooseDevicePropsRecord(devices.disks, *library);
    // Fixed font metrics take the place of a window's, so the printed size does not depend on a
    // display.
    constexpr int fontHeight = 16, margin = 10;
    const DevicePropsLayout layout = devicePropsLayout(choice.diskDevice(), 0, fontHeight, margin);
    std::printf("size %dx%d\n", layout.width, layout.height);
    print(devicePropsCaption(choice));
    print(u"Song publish pattern: " + choice.record->songPattern());
    print(u"Playlist publish pattern: " + choice.record->playlistPattern());
    for (const PropsLine& line : devicePropsLines(choice, fontHeight, margin))
        print(line.text);
    return 0;
}

// Tries the argument as a known disk device, then as an image file, then as a directory, and
// returns 1 if it is none of these.
int probe(Devices& devices, const std::string& argument)
{
    VolumeIdentity identity;
    // The condition tests diskOf and not device itself, so a network player falls through to the
    // path readings instead of being asked for a root.
    if (const auto device = findDevice(devices, argument, false); diskOf(devices, device))
        identity = devices.volumes.readVolumeInfo(diskOf(devices, device)->root());
    else if (isFile(argument))
        identity = probeVolume(argument);
    else if (isDirectory(absolute(argument)))
        identity = devices.volumes.readVolumeInfo(absolute(argument));
    else
        return 1;
    std::printf("label=%s serial=%s\n", wideToUtf8(identity.label).c_str(),
                hex8(identity.serial).c_str());
    return 0;
}

// Returns the exit status, and throws std::invalid_argument for missing arguments or an unknown
// command, which main answers with the usage text. The commands down to open come before the
// shared lookup because they take no device or resolve their argument in their own way.
int run(Devices& devices, const std::string& command, const std::vector<std::string>& args)
{
    // Throws rather than returning a flag, so it can stand in front of a call in one return
    // statement, as in need(1), probe(...).
    const auto need = [&args](size_t count) {
        if (args.size() < count)
            throw std::invalid_argument("missing arguments");
    };
    if (command == "scan") {
        for (const auto& device : devices.registry.devices())
            printDevice(*device);
        return 0;
    }
    if (command == "discover") {
        need(1);
        // Clamped to 0 to 3600 seconds before the change to whole milliseconds: 2.5 waits 2500 ms,
        // and -1 does not wait. Text that is not a number makes std::stod throw
        // std::invalid_argument, so it ends as wrong usage.
        std::this_thread::sleep_for(std::chrono::milliseconds(
            static_cast<long>(std::clamp(std::stod(args[0]), 0.0, 3600.0) * 1000)));
        for (const auto& device : devices.registry.devices())
            printDevice(*device);
        return 0;
    }
    if (command == "probe")
        return need(1), probe(devices, args[0]);
    if (command == "props")
        return need(1), props(devices, args[0]);
    if (command == "open") {
        need(1);
        // findDevice takes a word without a slash for a device name, so music becomes ./music here
        // to be read as a folder.
        const auto device = findDevice(
            devices, args[0].find('/') == std::string::npos ? "./" + args[0] : args[0], true);
        if (!device)
            return 1;
        printDevice(*device);
        return 0;
    }
    need(1);
    // open is true for all the commands below, so naming a folder that is not listed makes it a
    // device first.
    const auto device = findDevice(devices, args[0], true);
    if (!device) {
        std::fprintf(stderr, "vxdevice: no device %s\n", args[0].c_str());
        return 1;
    }
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (command == "publish") {
        // The count includes the device, so only the cache is required after it. With no song
        // paths publish prints nothing and returns 0.
        need(2);
        const auto cache = Library::load(absolute(args[1]), false, LibrarySettings::defaults(), 0,
                                         nullptr, &devices.registry);
        if (!cache)
            return 1;
        return publish(*device, std::vector<std::string>(args.begin() + 2, args.end()),
                       cache.get());
    }
    if (command == "publish-file")
        return publish(*device, rest, nullptr);
    if (command == "sync") {
        if (!device->refresh())
            return 1;
        std::printf("synchronised %zu songs %zu playlists\n", device->engine()->songCount(),
                    device->engine()->playlistCount());
        return 0;
    }
    if (command == "load-playlist") {
        need(2);
        Library* library = device->engine();
        UserPlaylist* playlist = nullptr;
        // The loop does not stop at a hit, so of two playlists with the same name the later one is
        // used. A null library skips the loop and leaves playlist null.
        for (size_t i = 0; library && i < library->playlistCount(); ++i) {
            if (library->playlistAt(i)->name == utf8ToWide(args[1]))
                playlist = library->playlistAt(i);
        }
        if (!playlist || !device->loadPlaylist(*playlist))
            return 1;
        for (const SongRef& entry : playlist->entries())
            print(entry.path);
        return 0;
    }
    if (command == "remove-song") {
        need(2);
        Library* library = device->engine();
        Song* song = library ? findSongByPlayerIndex(*library, std::stoi(args[1])) : nullptr;
        if (!song || !device->removeSong(*song))
            return 1;
        // Reached only after the device has removed the song, so the library does not lose a song
        // that is still on the player.
        library->removeSong(song);
        std::printf("removed %s\n", args[1].c_str());
        return 0;
    }
    if (command == "refresh") {
        if (!device->refresh())
            return 1;
        std::printf("refreshed %zu songs\n", device->engine()->songCount());
        return 0;
    }
    if (command == "songs") {
        if (!device->engine())
            return 1;
        if (device->factory == &devices.players) {
            // A missing artist or album prints as an empty field, which keeps the seven columns in
            // place.
            for (const Song* song : device->engine()->songList())
                std::printf("%d\t%s\t%s\t%s\t%s\t%d\t%d\n", playerIndex(*song),
                            wideToUtf8(song->fullPath()).c_str(), wideToUtf8(song->title).c_str(),
                            song->artist ? wideToUtf8(song->artist->name).c_str() : "",
                            song->album() ? wideToUtf8(song->album()->name).c_str() : "",
                            int(song->track), int(song->year));
            return 0;
        }
        for (const Song* song : device->engine()->songList())
            print(song->fullPath());
        return 0;
    }
    if (command == "playlist")
        return need(2), savePlaylist(*device, args[1],
                                     std::vector<std::string>(args.begin() + 2, args.end()));
    if (command == "remove") {
        const bool deleteFiles = !rest.empty() && rest[0] == "--delete-files";
        device->remove(deleteFiles);
        // The local shared_ptr keeps the object alive after the registry lets go of it, so its
        // name can still be printed below.
        devices.registry.takeOut(device.get());
        print(u"removed " + device->name);
        return 0;
    }
    throw std::invalid_argument("unknown command");
}

// ADDR or ADDR:PORT, a dotted IPv4 address; the port defaults to the one given (network order).
} // namespace

int main(int argc, char** argv)
{
    if (tools::asksForHelp(argc, argv))
        return tools::showHelp(kUsage);
    std::vector<std::string> args(argv + 1, argv + argc);
    size_t at = 0;
    std::string sys;
    bool noDiskScan = false;
    tools::DeviceOptions options;
    // Options end at the first argument without two leading dashes, so a later one such as
    // --delete-files reaches run untouched.
    while (at < args.size() && args[at].rfind("--", 0) == 0) {
        // The result is the number of arguments used up: 0 means the option is not one of the
        // device options, and a negative number means it was wrong.
        if (const int used = tools::takeDeviceOption(args, at, options); used != 0) {
            if (used < 0)
                return tools::wrongUsage(kUsage);
            at += static_cast<size_t>(used);
        } else if (args[at] == "--nodiskscan") {
            noDiskScan = true;
            ++at;
        } else if (args[at] == "--sys" && at + 1 < args.size()) {
            sys = args[at + 1];
            at += 2;
        } else {
            return tools::wrongUsage(kUsage);
        }
    }
    if (at >= args.size())
        return tools::wrongUsage(kUsage);
    const LibrarySettings librarySettings;
    const TagSettings tagSettings;
    VolumeRoots roots;
    roots.sys = sys;
    Devices devices(librarySettings, tagSettings, roots);
    // Set before startDevices, so that the scan at the start already follows it.
    devices.disks.noDiskScan = noDiskScan;
    philips = options.philips;
    tools::startDevices(devices, options);
    int status = 1;
    try {
        status =
            run(devices, args[at],
                std::vector<std::string>(args.begin() + static_cast<long>(at) + 1, args.end()));
    } catch (const std::invalid_argument&) {
        // This handler has to come before the one for std::exception, its base class; in the other
        // order wrong usage would end with status 1.
        status = tools::wrongUsage(kUsage);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vxdevice: %s\n", error.what());
        status = 1;
    }
    devices.stop();
    return status;
}
