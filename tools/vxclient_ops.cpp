/*
 * Runs the tool's longer client operations and prints their outcome as lines of fields.
 * runClientOperation passes the word to dispatch, then drains the message queue and prints the
 * progress lines added since the last time. Songs given by index are first turned into a selection
 * in the song list, because the window's commands are given no song indexes. ClientOperations
 * holds what the steps share, including the count of progress lines already printed, so the same
 * object has to serve successive commands.
 */
#include "tools/vxclient_ops.h"

#include "controller/AnalysisStart.h"
#include "controller/BrowsePanes.h"
#include "controller/DeviceOps.h"
#include "controller/ListSource.h"
#include "controller/MusicClient.h"
#include "controller/PostedMessageQueue.h"
#include "controller/ProgressDialog.h"
#include "controller/SongList.h"
#include "controller/SourceTree.h"
#include "controller/StoreSources.h"
#include "devices/DiskDevice.h"
#include "devices/DiskDeviceManager.h"
#include "jobs/JobQueue.h"
#include "library/Library.h"
#include "library/UserPlaylist.h"
#include "library/records/DeviceThunk.h"
#include "platform/Path.h"
#include "platform/Text.h"
#include "tools/vxclient_commands.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace sonavix {

namespace {

std::vector<std::string> words(const std::string& text)
{
    std::vector<std::string> parts;
    std::istringstream in(text);
    std::string word;
    while (in >> word)
        parts.push_back(word);
    return parts;
}

// Appends the numbers from position from onwards; when there are none it succeeds and leaves out
// as it was, which callers read as "no indexes given". The upper limit only makes the cast to int
// lossless, and selectLibrarySongs checks against the real song count.
bool parseIndexes(const std::vector<std::string>& parts, size_t from, std::vector<int>& out)
{
    for (size_t i = from; i < parts.size(); ++i) {
        char* end = nullptr;
        const long value = std::strtol(parts[i].c_str(), &end, 10);
        if (parts[i].empty() || *end != '\0' || value < 0 || value > 100000000L)
            return false;
        out.push_back(static_cast<int>(value));
    }
    return true;
}

// The connected folder device whose root is the folder.
std::shared_ptr<DeviceThunk> folderDevice(const MusicClient& client, const std::string& folder)
{
    const std::u16string root = deviceRoot(normalizePath(utf8ToWide(folder)));
    for (const auto& device : client.programDevices().registry.devices()) {
        // The order of the tests matters: the cast to DiskDevice is valid only once the type id
        // has matched.
        if (device->connected.load() && device->factory->typeId() == DiskDeviceManager::kTypeId &&
            static_cast<const DiskDevice&>(*device).root() == root)
            return device;
    }
    return nullptr;
}

// The shown library's songs in library order, those at the indexes selected.
bool selectLibrarySongs(MusicClient& client, const std::vector<int>& indexes)
{
    Library* library = client.shownLibrary();
    if (!library)
        return false;
    // All indexes are checked before the list is replaced, so a bad one leaves the shown list and
    // its selection alone.
    for (const int index : indexes) {
        if (static_cast<size_t>(index) >= library->songCount())
            return false;
    }
    // The list has to be the library's own song list, because the indexes are then used as row
    // numbers: library index 5 must be row 5.
    client.songList().showListSource(
        std::make_unique<SongListSource>(u"Library", library->songList()));
    client.songList().selectSongRows(indexes);
    return true;
}

// Continues where the last call stopped: with 3 lines printed and 5 now set, it prints the lines
// at positions 3 and 4. This relies on setLines keeping the earlier lines in place.
void printProgress(ClientOperations& ops)
{
    const std::vector<std::u16string> lines = ops.progress.setLines();
    for (; ops.linesPrinted < lines.size(); ++ops.linesPrinted)
        ops.print({"progress", ops.text(lines[ops.linesPrinted])});
}

bool analyze(ClientOperations& ops, const std::vector<int>& indexes)
{
    if (!indexes.empty() && !selectLibrarySongs(ops.client, indexes))
        return false;
    // The analysis button, or the selected-songs command.
    ops.commands.run("analyze", {}, !indexes.empty());
    // The analysis threads are joined before the first drain, so that messages they posted are
    // handled before the loop asks whether jobs are being processed.
    ops.client.joinAnalysisThreads();
    ops.queue.drain();
    // Each pass waits at most 100 milliseconds, which keeps messages flowing on this thread while
    // jobs run and lets the end of processing be noticed even when no message arrives. The wait
    // and drain after the loop pick up what was posted around the last check.
    while (ops.client.jobs().isProcessing())
        ops.queue.waitAndDrain(std::chrono::milliseconds(100));
    ops.client.jobs().waitUntilIdle();
    ops.queue.drain();
    // Counts over the whole shown library, not just the chosen songs: if 4 of 10 songs were
    // analysed before and "analyze 3" adds one, the line says 5.
    size_t analysed = 0;
    if (const Library* library = ops.client.shownLibrary()) {
        for (size_t i = 0; i < library->songCount(); ++i)
            analysed += library->songAt(i)->isAnalysed() ? 1 : 0;
    }
    ops.print({"analyzed", std::to_string(analysed)});
    return true;
}

std::optional<bool> dispatch(ClientOperations& ops, const std::string& command,
                             const std::string& rest)
{
    MusicClient& client = ops.client;
    const std::vector<std::string> parts = words(rest);
    if (command == "refresh") {
        const bool force = !parts.empty() && parts[0] == "force";
        std::vector<int> indexes;
        // The indexes start after the flag when there is one: "force 2 5" is parsed from position
        // 1, "2 5" from position 0.
        if (!parseIndexes(parts, force ? 1 : 0, indexes))
            return false;
        if (!indexes.empty() && !selectLibrarySongs(client, indexes))
            return false;
        // Clears a selection left by an earlier command, which would otherwise narrow a refresh
        // meant for all songs.
        if (indexes.empty())
            client.songList().selectSongRows({});
        CommandTarget refresh;
        // The forced refresh is the command run with Ctrl held.
        refresh.ctrl = force;
        ops.commands.run(command, refresh);
        // The shown library is asked for again after the run, since the refresh may have changed
        // its song count; without a library the count is 0.
        ops.print({"songs",
                   std::to_string(client.shownLibrary() ? client.shownLibrary()->songCount() : 0)});
        return true;
    }
    if (command == "analyze") {
        std::vector<int> indexes;
        return parseIndexes(parts, 0, indexes) && analyze(ops, indexes);
    }
    if (command == "new-device")
        return ops.commands.run(command);
    if (command == "devices") {
        for (const auto& device : client.programDevices().registry.devices()) {
            if (!device->connected.load())
                continue;
            const Library* library = device->engine();
            // Only folder devices have a root to print. The others get an empty last field, so
            // every line keeps the same number of fields.
            const std::u16string folder = device->factory->typeId() == DiskDeviceManager::kTypeId
                                              ? static_cast<const DiskDevice&>(*device).root()
                                              : std::u16string();
            ops.print({"device", device->typeName(),
                       std::to_string(library ? library->songCount() : 0),
                       std::to_string(library ? library->playlistCount() : 0), ops.text(folder)});
        }
        return true;
    }
    if (command == "show-library") {
        client.panes().showWholeLibrary();
        return true;
    }
    if (command == "show-device") {
        // As the device's entry of the source tree: its library with every song listed.
        const std::shared_ptr<DeviceThunk> device = folderDevice(client, rest);
        // Both the device and its library are needed. The whole rest of the line was taken as the
        // folder, so here a folder name may hold blanks.
        if (!device || !device->engine())
            return false;
        client.setLibrary(device->engine());
        client.panes().fillGenrePane(false);
        client.songList().showListSource(
            std::make_unique<SongListSource>(device->displayName(), device->engine()->songList()));
        return true;
    }
    if (command == "new-playlist") {
        // the playlist that the command adds to the shown library
        const Library* library = client.shownLibrary();
        // Remembers the playlists by address, so the new one is recognised even if its name equals
        // that of an existing one. The old pointers are only compared, never followed, and nothing
        // is printed when the command adds no playlist.
        std::vector<const UserPlaylist*> before;
        for (size_t i = 0; library && i < library->playlistCount(); ++i)
            before.push_back(library->playlistAt(i));
        ops.commands.run(command);
        library = client.shownLibrary();
        for (size_t i = 0; library && i < library->playlistCount(); ++i) {
            const UserPlaylist* playlist = library->playlistAt(i);
            if (std::find(before.begin(), before.end(), playlist) == before.end())
                ops.print({"playlist", ops.text(playlist->name)});
        }
        return true;
    }
    if (command == "publish") {
        if (parts.size() < 2)
            return false;
        // A null device stands for the library's own folder. That is why a folder without a
        // connected device is refused below instead of being passed on as null.
        std::shared_ptr<DeviceThunk> device;
        if (parts[0] != "library") {
            device = folderDevice(client, parts[0]);
            if (!device)
                return false;
        }
        std::vector<std::u16string> paths;
        // Each word is one file, so the paths cannot hold blanks.
        for (size_t i = 1; i < parts.size(); ++i)
            paths.push_back(normalizePath(utf8ToWide(parts[i])));
        client.devices().publishSongsToDevice(device, paths, nullptr);
        return true;
    }
    if (command == "morph")
        return ops.commands.run(command);
    return std::nullopt;
}

} // namespace

std::optional<bool> runClientOperation(ClientOperations& ops, const std::string& command,
                                       const std::string& rest)
{
    const std::optional<bool> done = dispatch(ops, command, rest);
    if (done) {
        // Drained before printing, because handling the posted messages can add progress lines.
        // Malformed commands pass through here too; only an unknown word skips it, leaving the
        // queue to whoever handles that word.
        ops.queue.drain();
        printProgress(ops);
    }
    return done;
}

void setAnalysisProgram(JobQueue& jobs, const std::string& path)
{
    std::filesystem::path folder(path);
    // A path that is not an existing directory is taken as the program itself, and its parent is
    // used: the program "/opt/tool/run" gives "/opt/tool".
    if (!std::filesystem::is_directory(folder))
        folder = folder.parent_path();
    jobs.setInstallFolder(normalizePath(utf8ToWide(folder.string())));
}

} // namespace sonavix
