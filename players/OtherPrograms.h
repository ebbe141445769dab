#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sonavix {

class ChildProcess;
class PlayerAutomationLink;
struct DesktopPlayer;

// The media players the user may choose in the options. The slot numbers are stored in the
// preferences and in "custom.vxcfg", so the order never changes. Songs reach every player
// through the desktop's association: a slot only names the player and the extensions it
// takes.
struct PlayerSlot {
    std::u16string_view name;
    std::vector<std::u16string_view> extensions; // lower case, with the '.'
};
inline constexpr int kPlayerSlotCount = 12;
const std::array<PlayerSlot, kPlayerSlotCount>& playerSlots();
// The slot whose songs are handed to the network music server on this computer.
inline constexpr int kSlimServerSlot = 10;
// The slot of the player that may be driven through its automation interface.
inline constexpr int kAutomatedPlayerSlot = 0;
// Whether the slot (0..11) takes files with the extension (compared case-blind); false for
// a slot out of range.
bool playerTakesExtension(int slot, std::u16string_view extension);

// What the user chose: the player slot (-1 none), whether the automated player is driven
// through its automation interface, whether songs sent to it are appended to its list, and
// the installed program (an application entry) that files go to instead of the desktop's
// association. The link to the automated player comes from its holder; without one that
// route is not taken.
struct PlayerChoice {
    int playerIndex = -1;
    bool automationRoute = true;
    bool automationAppend = false;
    std::shared_ptr<const DesktopPlayer> desktopPlayer = nullptr;
    PlayerAutomationLink* automation = nullptr;
};

// How long an opener may take to answer before it counts as busy showing the file.
inline constexpr std::chrono::milliseconds kOpenerWait{2000};

// Opens a file, a playlist or a page in the program that shows it: ".htm" and ".html" (any
// case) as a page (openPage), an ".mp3" or ".m3u" for the automated player through its
// automation interface when it is chosen and that route is on, a file given by its absolute
// path in the chosen installed program (startDesktopPlayer), everything else (and a failed
// automation route) through the desktop's association. Names that begin with '-' are
// refused. False when nothing opened it: the caller shows its own message.
bool execute(std::u16string_view file, std::u16string_view extension, const PlayerChoice& choice);

// execute with the extension of the file name (after the last '/', from its last '.');
// false for a name without '.'.
bool openWithPlayer(std::u16string_view file, const PlayerChoice& choice);

// Whether an address may be shown as a page: an absolute path, a "file:" address or an
// "http:"/"https:" address (scheme in any case), without control characters. Addresses
// reach us from servers too, so nothing else is ever started.
bool isOpenablePage(std::u16string_view address);

// Shows a page (isOpenablePage) in the desktop's browser; false when it is refused or the
// opener fails.
bool openPage(std::u16string_view address);

// Hands the file or address to the desktop's opener "xdg-open", found on PATH, as one
// argument. Exit status 0 within kOpenerWait is success; an opener still running then is
// busy showing it, counts as success and is reaped later (never killed). A nonzero status or
// a failed start is failure.
bool openWithDesktop(std::string_view target);

// Shows a file in the desktop's file manager: selected in its folder by a file manager on the
// session bus (showItemsInFileManager), or else the folder that holds it opened by the
// desktop's opener (openWithDesktop). Only an absolute path is shown; false when nothing
// opened it.
bool showInFileManager(std::u16string_view file);

// Starts a program from an argument vector (argv[0] is looked up on PATH when it holds no
// '/') and leaves it running; it is reaped when it ends. True when it started.
bool runCommandLine(const std::vector<std::string>& argv);

// The full path of an executable file of that name in a folder of PATH, or "" when none.
std::string findOnPath(std::string_view name);

// Children that we started and no longer wait for are waited for here, so that none stays a
// zombie and none is ever killed.
class OpenerReaper {
public:
    static OpenerReaper& instance();
    // Takes the started child and waits for it on a thread of its own.
    void adopt(std::unique_ptr<ChildProcess> child);
    // How many are still running.
    size_t pending() const;
    // Waits until none is running or the deadline passes; true when none is.
    bool waitUntilIdle(std::chrono::steady_clock::time_point deadline) const;

private:
    OpenerReaper();
    struct State;
    std::shared_ptr<State> state_; // shared with the waiting threads
};

// "kqz1.m3u" in the data folder's private work folder, where the play commands write the songs
// they hand to a player; empty when there is none.
std::u16string playerPlaylistPath();

} // namespace sonavix
