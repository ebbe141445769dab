#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sonavix {

class DeviceThunk;
class Library;
class MusicClient;
class Song;

// Saving and upkeep of the library: saving the caches behind the progress dialog, the closing
// sequence, removing songs from the shown library (and their files), writing analysis data
// into the song files, and the song information box.
class LibraryUpkeep {
public:
    explicit LibraryUpkeep(MusicClient& client) : client_(client) {}
    LibraryUpkeep(const LibraryUpkeep&) = delete;
    LibraryUpkeep& operator=(const LibraryUpkeep&) = delete;

    // Saves the main library and every device library behind the progress dialog.
    void startSaveCache();
    // The closing sequence of the program; the services server ends after the preferences
    // are saved and before the cache is.
    void saveAllOnExit();
    // The close of a program that the system ends, from whatever it is doing (start-up's
    // questions included): nothing is asked or shown; folder watching stops, the preferences
    // are saved (only once they were read, so that defaults never replace them), the services
    // server ends (its requests answered or cancelled), the analysis and its child processes
    // end (a few seconds at most), then the library cache and the devices' caches are saved
    // before it returns.
    void saveAllAtOnce(bool preferencesRead);
    // Removes songs from the shown library; unless keepFiles, their files are deleted too.
    void removeSongsFromLibrary(std::vector<Song*> songs, bool keepFiles);
    // Writes the analysis data of songs into their files, behind the progress dialog.
    void startStoreData(const std::vector<Song*>& songs);
    void showSongProperties(const Song& song);
    // Failed paths under a heading (the scrolling form of the message from 10 paths on).
    void showFailedPaths(std::u16string_view heading, const std::vector<std::u16string>& paths);

private:
    void doSaveCache(Library* library);
    void doStoreData();
    // The device deletion behind the progress dialog; true when the device's library changed.
    bool deleteDeviceSongs(DeviceThunk& device, const std::vector<Song*>& songs,
                           std::vector<std::u16string>& failed);

    MusicClient& client_;
    std::vector<Song*> storeList_;
};

} // namespace sonavix
