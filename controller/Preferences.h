#pragma once

#include <climits>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sonavix {

class DataInput;
class DataOutput;
class MusicClient;

// A window's place on the screen: its top-left corner and its outer size.
struct WindowRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The values of the preferences file whose users are the window, its panels and the services
// switches. Each user reads its values when it starts and writes them back here (UI thread)
// whenever it changes them; the preferences file keeps them, so a run without a window writes
// back what it read.
struct StoredLayout {
    // The main window. A position of kUnplaced means "centre it on the screen".
    static constexpr int kUnplaced = INT32_MIN;
    int windowX = kUnplaced;
    int windowY = kUnplaced;
    int windowWidth = 550;
    int windowHeight = 650;
    // The divider under the browse lists: windowHeight / 3 + the margin.
    int browseBottom = 228;
    bool genreListShown = true;
    bool albumListShown = true;
    bool songPictureShown = true;
    bool sourceTreeShown = false;

    // The search panel: its top-left corner relative to the main window's, and its size (-1
    // until it was first closed).
    bool restrictSearchToGenres = false;
    int searchPanelX = 0;
    int searchPanelY = 0;
    int searchPanelWidth = -1;
    int searchPanelHeight = -1;

    // The automatic tagging panel: its five remembered check boxes and its three lists of
    // recent patterns (most recent first), in the order the file keeps them.
    bool autoTagCopyFiles = true;
    bool autoTagRemoveEmptyFolders = true;
    bool autoTagShowSource = false;
    bool autoTagIgnoreCase = false;
    bool autoTagIgnoreWhitespace = false;
    std::vector<std::u16string> tagPatternHistory;
    std::vector<std::u16string> sourcePatternHistory;
    std::vector<std::u16string> filePatternHistory;

    // The services server: the switches of the TiVo and "/api" services, and whether the
    // server is to start with the program (the file stores whether it ran at the last save).
    bool tivoServiceEnabled = true;
    bool apiServiceEnabled = true;
    bool servicesServerOn = false;

    // The options dialog: the page shown last (27 to 35) and the General page's switches that
    // no other part keeps yet.
    int currentOptionsPage = 29;
    bool checkForUpdatesAtStart = true;
};

// The user's settings that the preferences file holds and that no other object of the
// program keeps: the stored layout above, the questions not to ask again and the start-up
// state. The settings with an owner elsewhere (mix settings, columns, analysis, server and
// proxy settings, language, skin, default player, music sources, tag and picture switches)
// are read from and written to their owners. Read and written on the UI thread.
struct Preferences {
    StoredLayout layout;

    // Offer a sample mix while songs are played.
    bool offerSampleMix = true;
    // Offer to watch a folder that songs were added from.
    bool offerWatchFolder = true;
    // Ask before closing while analysis runs; ask to start processing new songs.
    bool askExitDuringAnalysis = true;
    // No tip of the day at start-up, and the tip shown next.
    bool tipsOff = false;
    int tipIndex = 0;
    // When the next update check is due, in seconds since 1970 (the file holds 32 unsigned
    // bits).
    int64_t nextUpdateCheck = 0;
    // Two values the file reserves; the ones read are written back (low 32 bits,
    // sign-extended).
    int64_t reservedA = 0;
    int64_t reservedB = 0;

    // Set by the window: its current place when it can be measured (not minimised). Without
    // them, or when they give none, the stored layout is written.
    std::function<std::optional<WindowRect>()> measureMainWindow;
    std::function<std::optional<WindowRect>()> measureSearchPanel;
    // Set by the window: puts its pane switches, its divider and its remembered place into the
    // stored layout, just before the preferences are written.
    std::function<void(StoredLayout&)> measureWindowLayout;
};

// The version the writer writes; the reader takes 1 to this.
inline constexpr int kPreferencesVersion = 45;

// The user's preferences file: read before the window opens and written when the program
// closes, each value from and to its owner (the controller's parts, the program's settings and
// the services' switches) and the rest kept here. UI thread.
class PreferencesFile {
public:
    explicit PreferencesFile(MusicClient& client) : client_(client) {}
    PreferencesFile(const PreferencesFile&) = delete;
    PreferencesFile& operator=(const PreferencesFile&) = delete;

    // The user's settings that no other object keeps (the window's stored layout among them).
    Preferences& preferences() { return preferences_; }
    const Preferences& preferences() const { return preferences_; }

    // Reads the preferences file when it exists (all defaults stay otherwise); errors are
    // logged and the values read so far stay.
    void loadPreferences();
    // Reads a stream of version 1 to 45 and hands each value to its owner.
    void readPreferences(DataInput& in);
    // Writes the file through "<file>-saving", renamed over it once whole; false when it
    // could not be written (the old file stays as it was).
    bool savePreferencesSafely();
    bool savePreferences(const std::u16string& path);
    // The version-45 stream of the current settings.
    void writePreferences(DataOutput& out);

private:
    MusicClient& client_;
    Preferences preferences_;
};

} // namespace sonavix
