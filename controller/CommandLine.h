#pragma once

#include "players/DesktopPlayers.h"
#include "players/OtherPrograms.h"

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sonavix {

class AudioTron;
class MusicClient;
class UpdateCheck;

// What the command line and the start-up steps decide that no reader takes yet at the time
// they run: the window, the start-up steps after the preferences and later features read
// it from here (the controller owns the program's: MusicClient::options()). Switches whose
// reader is already in place (tag, picture, analysis, server and web settings) are set there
// directly.
struct ProgramOptions {
    ProgramOptions();
    ~ProgramOptions();
    ProgramOptions(const ProgramOptions&) = delete;
    ProgramOptions& operator=(const ProgramOptions&) = delete;

    // "-audiotron": the player's control when its settings file read; the button is shown
    // then.
    std::unique_ptr<AudioTron> audioTron;
    bool audioTronButton = false;
    bool demo = false;
    // The "Archive Analysis Into Music" entry of the song list's menu.
    bool embed = true;
    // Recommendations from the server ("-newideas") rather than a local library
    // ("-newmusic").
    bool serverRecommendations = true;
    bool iTunesAutomation = true;
    bool iTunesAppend = false;
    int watchLogLevel = 0;
    // "-host" and "-ideashost" as given (the server settings hold the parsed addresses).
    std::u16string host;
    std::u16string ideasHost;
    bool iTunesSource = false;
    bool slim = false;
    bool noAuto = false;
    bool morph = false;
    bool nameReset = false;
    // "-proxy": none when not given; a port of 0 is stored as 80.
    std::optional<std::u16string> proxyHost;
    int proxyPort = 80;
    // "-auth": both given, or authorisation stays off.
    bool proxyAuth = false;
    std::u16string proxyUser;
    std::u16string proxyPassword;
    bool restore = false;
    bool startupScan = true;
    bool artistType = false;
    bool songImage = true;
    bool imageEdit = true;
    bool flatScrollbars = false;
    // "-svserver": the services server's port at start-up; -1 when not given.
    int servicesServerPort = -1;
    bool minimized = false;
    bool multiscreen = false;
    bool autoNavigation = true;
    bool philips = false;

    // Start-up state: the present players (findPlayers), and what "custom.vxcfg" set.
    std::array<bool, kPlayerSlotCount> playerPresent{};
    int playerCount = 0;
    int defaultPlayer = -1;
    // The installed programs that take audio (findPlayers), and the one chosen by its
    // desktop-file id (kept in the settings under kPlayerKey; empty: none). A chosen program
    // that is no longer installed stays chosen but files go to the desktop's association.
    std::vector<DesktopPlayer> desktopPlayers;
    std::string desktopPlayerId;
    std::u16string skinName; // applied by the window when it exists; empty: the built-in one
    std::optional<int> musicSource;
    // The program's update check (setProgramUpdateCheck); none in tools and most tests. The
    // Help menu reads it while the check's thread may end it.
    std::atomic<UpdateCheck*> updateCheck{nullptr};
};

// Where an option applies its effect.
struct CommandLineContext {
    MusicClient& client;
    ProgramOptions& options;
};

// One option: its word (compared exactly), how many words follow it as arguments, and
// what it does with the arguments that were there (fewer than asked only at the end of the
// command line).
struct CommandLineOption {
    std::string_view word;
    int argumentCount;
    void (*apply)(CommandLineContext& context, std::span<const std::u16string> arguments);
};
// The options in the order in which a word is tested against them.
std::span<const CommandLineOption> commandLineOptions();

// Numbers as the options read them, whatever the process locale: an optional sign and
// decimal digits after leading blanks, up to the first other character; 0 when no number
// starts the text. readOptionInteger saturates at the int range.
int readOptionInteger(std::u16string_view text);
double readOptionNumber(std::u16string_view text);

// A file argument made absolute against the current folder (lexically: links are not
// resolved, "." and ".." are folded).
std::u16string absoluteArgumentPath(std::u16string_view word);

// Applies the words in order (argv[0] included, which is a file argument like any other
// word): each option with its arguments; every other word is a file argument, and one that
// ends exactly in ".vxusr" becomes the preferences file, one in ".vxlib" the library cache.
// An option whose arguments run past the end ends the reading (one with some arguments
// still applies what it can).
void applyCommandLine(std::span<const std::u16string> words, CommandLineContext& context);

// The present players: the network music server of slot 10 when "-slim" was given, and the
// installed programs whose application entries take audio (findDesktopPlayers).
void findPlayers(ProgramOptions& options);

// The settings key of the chosen installed player.
inline constexpr std::string_view kPlayerKey = "Player";

// The player that files go to: the slot and automation switches, and the chosen installed
// program when it is still installed (a removed one is logged and files go to the desktop's
// association).
PlayerChoice chosenPlayer(const ProgramOptions& options);

} // namespace sonavix
