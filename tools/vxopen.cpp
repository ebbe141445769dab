// vxopen: hands files and pages to other programs and drives the network players the way the
// mixer does. Its commands are kUsage below, which "vxopen --help" prints.
#include "library/core/ApplicationLog.h"
#include "platform/Text.h"
#include "players/AudioTron.h"
#include "players/OtherPrograms.h"
#include "players/SlimServer.h"
#include "tools/ToolUsage.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace sonavix;

namespace {

constexpr char kUsage[] =
    "usage: vxopen page TARGET                shows the page or file in the desktop's browser\n"
    "       vxopen play [--player SLOT] FILE  opens the file with the chosen player slot\n"
    "                                         (0-11; without: none chosen) or the file's\n"
    "                                         association\n"
    "       vxopen audiotron SETTINGS [--port N] stop|clear|play|queue FILE\n"
    "                                         one command to the player that the settings\n"
    "                                         file names; queue prints the player's last reply\n"
    "       vxopen slim [--port N] PATH...    hands the songs to the music server on this\n"
    "                                         computer\n"
    "Exit status 0 for success, 1 for a failure, a refusal or settings that do not load, 2\n"
    "for wrong usage. log.txt goes to the data folder.\n";

int usage()
{
    return tools::wrongUsage(kUsage);
}

// The whole text has to be a number, and both bounds are included. The value is stored before the
// range is tested, so it may hold a refused number when the result is false.
bool parseNumber(const std::string& text, long min, long max, long& value)
{
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && stop == end && !text.empty() && value >= min && value <= max;
}

// Takes "--port N" at args[i] when it is there; false for a bad number.
bool takePort(const std::vector<std::string>& args, size_t& i, uint16_t& port)
{
    // A missing option is no error: the index and the port stay as they are, so the player keeps
    // its own default. When the option is present, the index moves past both words.
    if (i >= args.size() || args[i] != "--port")
        return true;
    long value = 0;
    if (i + 1 >= args.size() || !parseNumber(args[i + 1], 1, 65535, value))
        return false;
    port = static_cast<uint16_t>(value);
    i += 2;
    return true;
}

int status(bool success)
{
    return success ? 0 : 1;
}

// args[0] is the word audiotron and args[1] the settings file, so the optional port is looked for
// at 2. All words are checked before the settings are loaded, which keeps wrong usage at status 2
// and a failed load at 1.
int runAudioTron(const std::vector<std::string>& args)
{
    if (args.size() < 3)
        return usage();
    AudioTron player;
    size_t i = 2;
    if (!takePort(args, i, player.port) || i >= args.size())
        return usage();
    const std::string command = args[i++];
    const bool queue = command == "queue";
    // Queue needs exactly one word after it, the others none. For "audiotron SETTINGS --port 8080
    // queue FILE" there are 6 words and i is 5 here, so 5 + 1 matches.
    if (queue ? i + 1 != args.size() : i != args.size())
        return usage();
    if (command != "queue" && command != "stop" && command != "clear" && command != "play")
        return usage();
    if (!player.loadSettings(args[1])) {
        std::fprintf(stderr, "vxopen: cannot load the settings %s\n", args[1].c_str());
        return 1;
    }
    if (queue) {
        const bool queued = player.queueFile(args[i]);
        // The reply is printed for a refused file too, as it may tell why.
        std::printf("%s\n", player.lastReply().c_str());
        return status(queued);
    }
    if (command == "stop")
        player.stop();
    else if (command == "clear")
        player.clear();
    else
        player.play();
    // These three calls return nothing that is used here, so success is read from the player
    // afterwards.
    return status(player.answered());
}

int runSlim(const std::vector<std::string>& args)
{
    SlimServer server;
    size_t i = 1;
    // The second test demands at least one path after the optional port.
    if (!takePort(args, i, server.port) || i >= args.size())
        return usage();
    std::vector<std::u16string> songs;
    for (; i < args.size(); ++i)
        songs.push_back(utf8ToWide(args[i]));
    return status(slimServerPlay(server, songs));
}

// Returns the exit status. The commands receive the full list, with their own name still at
// args[0].
int run(const std::vector<std::string>& args)
{
    if (args.empty())
        return usage();
    const std::string& command = args[0];
    if (command == "page" && args.size() == 2)
        return status(execute(utf8ToWide(args[1]), u".html", PlayerChoice{}));
    if (command == "play") {
        PlayerChoice choice;
        size_t i = 1;
        if (i < args.size() && args[i] == "--player") {
            long slot = 0;
            // The slot is limited by kPlayerSlotCount, so the cast to int cannot lose anything.
            // kUsage spells the range out as 0-11 and has to follow if the count changes.
            if (i + 1 >= args.size() || !parseNumber(args[i + 1], 0, kPlayerSlotCount - 1, slot))
                return usage();
            choice.playerIndex = static_cast<int>(slot);
            i += 2;
        }
        // Exactly one file must remain. "play --player 3" leaves i at 3 with 3 words, so it is
        // refused.
        if (i + 1 != args.size())
            return usage();
        return status(openWithPlayer(utf8ToWide(args[i]), choice));
    }
    if (command == "audiotron")
        return runAudioTron(args);
    if (command == "slim")
        return runSlim(args);
    return usage();
}

} // namespace

int main(int argc, char** argv)
{
    if (tools::asksForHelp(argc, argv))
        return tools::showHelp(kUsage);
    try {
        setLogPathToDataFolder();
        // Skips the program name. Without arguments the list is empty, and run answers with the
        // usage message.
        return run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (...) {
        std::fprintf(stderr, "vxopen: unexpected failure\n");
        return 1;
    }
}
