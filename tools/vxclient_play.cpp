// vxclient's commands for playing songs and recommendations (kPlayCommandsUsage lists them).

#include "tools/vxclient_play.h"

#include "controller/CommandLine.h"
#include "controller/MusicClient.h"
#include "controller/PlaySongs.h"
#include "controller/ProgressDialog.h"
#include "controller/Recommendations.h"
#include "controller/StoreSources.h"
#include "players/OtherPrograms.h"
#include "tools/vxclient_commands.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

namespace sonavix {

namespace {

// Milliseconds after which the next recommend presses Stop; none when not asked for.
std::optional<int> pendingStop;

// Both limits are inclusive, and value is written only on success. Trailing characters make the
// text fail, and a number beyond the range of long is clamped by strtol before the comparison.
bool parseNumber(const std::string& text, long low, long high, long& value)
{
    char* end = nullptr;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || parsed < low || parsed > high)
        return false;
    value = parsed;
    return true;
}

// The recommendation button (no source given) or its option menu's choice of the source.
void recommend(MusicClient& client, ToolCommands& commands, std::optional<int32_t> source)
{
    client.storeSources().startStoreInit(true);
    std::thread user;
    std::atomic<bool> done{false};
    // The delay is taken and cleared before the command runs, so one stop-after applies to one
    // recommend only.
    if (pendingStop) {
        const auto delay = std::chrono::milliseconds(*pendingStop);
        pendingStop.reset();
        ProgressDialog* progress = client.progressDialog();
        // The press has to come from a second thread because this one is busy inside the command.
        // It checks every 5 milliseconds whether the command has ended, so a command that finishes
        // after two seconds is not held up by a delay of ten minutes.
        user = std::thread([progress, delay, &done] {
            const auto end = std::chrono::steady_clock::now() + delay;
            while (!done.load() && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (!done.load() && progress && progress->isOpen())
                progress->cancel();
        });
    }
    CommandTarget choice;
    // The 0 only fills the field when no source was given; has_value then makes run choose the
    // button's row instead of the menu's.
    choice.id = source.value_or(0);
    commands.run("recommend", choice, source.has_value());
    // Set before the join, or the thread would sleep out its full delay. The join must come before
    // returning, since the thread holds a reference to done.
    done.store(true);
    if (user.joinable())
        user.join();
}

} // namespace

std::optional<bool> runPlayCommand(MusicClient& client, ToolCommands& commands,
                                   const std::string& command, const std::string& rest)
{
    long value = 0;
    if (command == "play" || command == "play-all") {
        if (!rest.empty())
            return false;
        return commands.run(command);
    }
    if (command == "player") {
        ProgramOptions& options = client.options();
        // A desktop id sets the slot to -1, and a slot number clears the desktop id, so the two
        // choices never stand side by side.
        if (rest.ends_with(".desktop")) {
            options.desktopPlayerId = rest;
            options.defaultPlayer = -1;
            return true;
        }
        if (!parseNumber(rest, -1, kPlayerSlotCount - 1, value))
            return false;
        options.defaultPlayer = static_cast<int>(value);
        options.desktopPlayerId.clear();
        return true;
    }
    if (command == "recommend") {
        if (rest.empty()) {
            recommend(client, commands, std::nullopt);
            return true;
        }
        // The limits are those of int32_t, so the cast below loses nothing. The lowest is written
        // as a subtraction because 2147483648 itself does not fit a 32-bit long.
        if (!parseNumber(rest, -2147483647L - 1, 2147483647L, value))
            return false;
        recommend(client, commands, static_cast<int32_t>(value));
        return true;
    }
    if (command == "stop-after") {
        if (!parseNumber(rest, 0, 600000, value))
            return false;
        // Kept until the next recommend; another stop-after before that replaces it.
        pendingStop = static_cast<int>(value);
        return true;
    }
    return std::nullopt;
}

} // namespace sonavix
