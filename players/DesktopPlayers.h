#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sonavix {

// An installed program that the desktop's application entries offer for audio: its entry
// lists an audio type ("audio/...") or "audio/x-mpegurl" among the types it opens, and its
// command line takes a file.
struct DesktopPlayer {
    std::string id;        // the desktop-file id ("org.example.Player.desktop"): what is stored
    std::u16string name;   // Name=
    std::string exec;      // Exec=, string escapes already undone
    std::string icon;      // Icon=, may be empty
    std::string entryPath; // the entry file itself
};

// The folders that hold application entries, the first one winning for an id: "applications"
// in $XDG_DATA_HOME (~/.local/share when unset) and then in each folder of $XDG_DATA_DIRS
// (/usr/local/share:/usr/share when unset). Relative folders are skipped.
std::vector<std::string> applicationFolders();

// Reads one application entry as a player; none when the file is no usable audio player: not
// an application, hidden, its TryExec program missing, Terminal=true, no audio type, or a
// command line that is malformed or takes no file. NoDisplay entries are players too.
std::optional<DesktopPlayer> readPlayerEntry(const std::string& path, std::string id);

// Every player of applicationFolders() (sub-folders included: "a/b.desktop" has the id
// "a-b.desktop"), one per id from the first folder that has it, so that a hidden entry in a
// user's folder removes a system one. Sorted by name, then id.
std::vector<DesktopPlayer> findDesktopPlayers();

// What the field codes of a command line stand for.
struct ExecTarget {
    std::string file;      // an absolute path or an address; empty: no file
    std::string name;      // %c
    std::string icon;      // %i ("--icon" and the icon when set)
    std::string entryPath; // %k
};

// The argument vector of an Exec value (string escapes already undone): words split at
// blanks, double-quoted words with \" \` \$ \\ inside, "%%" a '%', the codes %f %F %u %U %i %c
// %k each as a whole word (a file for %f/%F, its file:// address for %u/%U; nothing when
// there is no value), the deprecated %d %D %n %N %v %m dropped. None for a malformed line: an
// open quote, another escape inside quotes, a reserved character outside them, an unknown
// code, a code inside a longer word or inside quotes, more than one file code, no program.
std::optional<std::vector<std::string>> expandExec(std::string_view exec, const ExecTarget& target);

// Whether the command line is well formed and has a file code (%f %F %u %U).
bool execTakesFile(std::string_view exec);

// "file://" and the path with every byte but letters, digits, "-._~/" percent-encoded; an
// address that is no absolute path is returned as it stands.
std::string fileAddress(std::string_view path);

// Hands the file (an absolute path or an address) to the player: its command line expanded
// for the file and started from the argument vector, never through a shell; the child is
// reaped when it ends. False when the line is malformed or the program cannot start.
bool startDesktopPlayer(const DesktopPlayer& player, std::string_view file);

} // namespace sonavix
