/*
 * Turns the words of the command line into program options and client settings, and works out
 * which players can be used. applyCommandLine looks each word up in the kOptions table and passes
 * the words after it to that entry's handler, which writes to ProgramOptions, to the MusicClient's
 * settings or to both; a word that is no option is tried as a file path. findPlayers reads the
 * slim option, so it belongs after applyCommandLine. chosenPlayer searches the desktop players
 * that findPlayers stored, so it comes last.
 */
#include "controller/CommandLine.h"

#include "controller/Duplicates.h"
#include "controller/Languages.h"
#include "controller/MusicClient.h"
#include "devices/DiskDeviceManager.h"
#include "jobs/JobSettings.h"
#include "library/LibrarySettings.h"
#include "library/core/ApplicationLog.h"
#include "library/records/DeviceThunk.h"
#include "mix/DuplicateFinder.h"
#include "platform/Text.h"
#include "players/AudioTron.h"
#include "server/CratefulPages.h"
#include "web/ServicesServer.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace sonavix {

// Defined here, where AudioTron is a complete type, because destroying the object that audioTron
// owns needs its full definition.
ProgramOptions::ProgramOptions() = default;
ProgramOptions::~ProgramOptions() = default;

namespace {

using Args = std::span<const std::u16string>;

std::string narrow(const std::u16string& text)
{
    return wideToUtf8(text);
}

// The start of a number: leading blanks skipped, the rest as ASCII (a character outside it
// ends the number anyway).
std::string numberText(std::u16string_view text)
{
    size_t start = 0;
    while (start < text.size() && (text[start] == u' ' || text[start] == u'\t'))
        ++start;
    std::string ascii;
    // Stopping at the first character from 0x80 up means the cast to char loses nothing: "12€"
    // becomes "12".
    for (size_t i = start; i < text.size() && text[i] < 0x80; ++i)
        ascii += static_cast<char>(text[i]);
    return ascii;
}

// Takes a pointer to the member, so one function serves every plain on or off option.
void setFlag(bool ProgramOptions::*flag, bool value, CommandLineContext& c)
{
    c.options.*flag = value;
}

// A macro is needed because the member's name has to be pasted into the pointer expression; the
// lambda captures nothing and so fits in the constexpr table.
#define SWITCH_ON(member)                                                                          \
    [](CommandLineContext& c, Args) { setFlag(&ProgramOptions::member, true, c); }
#define SWITCH_OFF(member)                                                                         \
    [](CommandLineContext& c, Args) { setFlag(&ProgramOptions::member, false, c); }

// Each entry holds the option's word, how many words it takes after it, and its handler.
// applyCommandLine never calls a handler without any of the words it wants, so a one-word handler
// may read a[0] unchecked, but a two-word handler must check for a[1]. The first matching entry
// wins, so a word listed twice would only reach the upper one.
constexpr CommandLineOption kOptions[] = {
    {"-audiotron", 1,
     [](CommandLineContext& c, Args a) {
         auto audioTron = std::make_unique<AudioTron>();
         // The object is handed over only after its settings load; on failure it is dropped and
         // both the options stay as they were.
         if (audioTron->loadSettings(narrow(a[0]))) {
             c.options.audioTron = std::move(audioTron);
             c.options.audioTronButton = true;
         }
     }},
    // German texts for this run only: the chosen language stays, so it is not saved.
    {"-deutsch", 0, [](CommandLineContext& c, Args) { c.client.languages().load(7); }},
    {"-demodvd", 0,
     [](CommandLineContext& c, Args) {
         c.client.useDemoUser();
         c.options.demo = true;
     }},
    {"-embed", 0, SWITCH_ON(embed)},
    {"-newmusic", 1,
     [](CommandLineContext& c, Args a) {
         // Choosing a library path also turns server recommendations off, and -newideas turns them
         // on again, so whichever of the two comes later on the line decides the flag.
         c.client.setRecommendationLibraryPath(a[0]);
         c.options.serverRecommendations = false;
     }},
    {"-itunesnocom", 0, SWITCH_OFF(iTunesAutomation)},
    {"-itunesappend", 0, SWITCH_ON(iTunesAppend)},
    {"-logex", 0,
     [](CommandLineContext& c, Args) {
         applicationLog().errorLogging = true;
         c.client.settings.jobs.extendedLog = true;
         c.client.settings.library.consoleTiming = true;
     }},
    {"-logexwatcher", 0, [](CommandLineContext& c, Args) { ++c.options.watchLogLevel; }},
    {"-host", 1,
     [](CommandLineContext& c, Args a) {
         c.options.host = a[0];
         c.client.settings.server.setServerAddress(narrow(a[0]));
     }},
    {"-devicesfolder", 1,
     [](CommandLineContext& c, Args a) {
         c.client.programDevices().registry.setDevicesFolder(a[0]);
     }},
    {"-ideasfolder", 1,
     [](CommandLineContext& c, Args a) {
         c.client.settings.server.setCratefulFolder(narrow(a[0]));
     }},
    {"-ideashost", 1,
     [](CommandLineContext& c, Args a) {
         c.options.ideasHost = a[0];
         c.client.settings.server.setIdeasServerAddress(narrow(a[0]));
     }},
    {"-itunes", 0, SWITCH_ON(iTunesSource)},
    {"-slim", 0, SWITCH_ON(slim)},
    {"-newideas", 0, SWITCH_ON(serverRecommendations)},
    {"-anyimage", 0,
     [](CommandLineContext& c, Args) { c.client.settings.tags.anyFolderImage = true; }},
    {"-noauto", 0, SWITCH_ON(noAuto)},
    {"-nodiskscan", 0,
     [](CommandLineContext& c, Args) { c.client.programDevices().disks.noDiskScan = true; }},
    {"-morph", 0, SWITCH_ON(morph)},
    {"-namereset", 0, SWITCH_ON(nameReset)},
    {"-sendreset", 0, [](CommandLineContext&, Args) {}},
    // The second word is always the port, whatever it looks like; a missing or 0 port is 80.
    {"-proxy", 2,
     [](CommandLineContext& c, Args a) {
         c.options.proxyHost = a[0];
         // With "-proxy host -slim" the word -slim is read as the port, gives 0 and so becomes 80,
         // and it is not applied as an option.
         const int port = a.size() > 1 ? readOptionInteger(a[1]) : 0;
         c.options.proxyPort = port == 0 ? 80 : port;
     }},
    {"-restore", 0, SWITCH_ON(restore)},
    {"-auth", 2,
     [](CommandLineContext& c, Args a) {
         // A user name without a password changes nothing, so proxyAuth is set only when both
         // words are there.
         if (a.size() < 2)
             return;
         c.options.proxyAuth = true;
         c.options.proxyUser = a[0];
         c.options.proxyPassword = a[1];
     }},
    {"-fp", 1,
     [](CommandLineContext& c, Args a) {
         c.client.duplicates().settings().duplicateFactor = readOptionNumber(a[0]);
     }},
    {"-extm3u_pattern", 1,
     [](CommandLineContext& c, Args a) { c.client.settings.library.extinfPattern = narrow(a[0]); }},
    {"-analysistimeout", 1,
     [](CommandLineContext& c, Args a) {
         applyAnalysisTimeoutOption(c.client.settings.jobs, readOptionNumber(a[0]));
     }},
    {"-memok", 0, [](CommandLineContext& c, Args) { c.client.settings.jobs.memoryCheck = false; }},
    {"-watcher", 0, SWITCH_ON(startupScan)},
    {"-nowatcher", 0, SWITCH_OFF(startupScan)},
    {"-artisttype", 0, SWITCH_ON(artistType)},
    {"-artists", 1,
     [](CommandLineContext& c, Args a) { c.client.settings.tags.artistPicturesFolder = a[0]; }},
    {"-remoteaccess", 0,
     [](CommandLineContext& c, Args) { c.client.servicesServer().settings().remoteAccess = true; }},
    {"-logconnection", 0,
     [](CommandLineContext& c, Args) { c.client.settings.server.connectionLogEnabled = true; }},
    {"-asciitags", 0,
     [](CommandLineContext& c, Args) { c.client.settings.tags.unicodeTags = false; }},
    {"-asciitags2", 0,
     [](CommandLineContext& c, Args) {
         // Does what -asciitags does and also turns on the conversion of Unicode frames.
         c.client.settings.tags.unicodeTags = false;
         c.client.settings.tags.convertUnicodeFrames = true;
     }},
    {"-songimage", 0, SWITCH_ON(songImage)},
    {"-imageedit", 0, SWITCH_ON(imageEdit)},
    {"-flatsb", 0, SWITCH_ON(flatScrollbars)},
    {"-svserver", 1,
     [](CommandLineContext& c, Args a) { c.options.servicesServerPort = readOptionInteger(a[0]); }},
    {"-tivobeacon", 0,
     [](CommandLineContext& c, Args) {
         c.client.servicesServer().settings().useTiVoBeacon = true;
     }},
    {"-minimized", 0, SWITCH_ON(minimized)},
    {"-multiscreen", 0, SWITCH_ON(multiscreen)},
    {"-noautonav", 0, SWITCH_OFF(autoNavigation)},
    {"-philips", 0, SWITCH_ON(philips)},
};

#undef SWITCH_ON
#undef SWITCH_OFF

// Compares the whole word and its case, so "-Slim" is not an option and goes on to be tried as a
// path. Equal lengths are checked first, which keeps -asciitags apart from -asciitags2 and the
// index within both texts.
bool isWord(const std::u16string& word, std::string_view option)
{
    if (word.size() != option.size())
        return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (word[i] != static_cast<unsigned char>(option[i]))
            return false;
    return true;
}

bool endsWith(std::u16string_view text, std::u16string_view ending)
{
    // The length test must come first, as the subtraction would wrap around for a text shorter
    // than the ending.
    return text.size() >= ending.size() && text.substr(text.size() - ending.size()) == ending;
}

} // namespace

std::span<const CommandLineOption> commandLineOptions()
{
    return kOptions;
}

// Reads the leading digits and ignores what follows: "8080x" gives 8080, and a text without a
// number gives 0. Values beyond the range of int are held at its limits, so "99999999999" gives
// INT_MAX.
int readOptionInteger(std::u16string_view text)
{
    const std::string ascii = numberText(text);
    const char* begin = ascii.c_str();
    const char* end = begin + ascii.size();
    // The sign is taken off by hand because from_chars does not accept a leading plus.
    const bool negative = begin != end && *begin == '-';
    if (begin != end && (*begin == '+' || *begin == '-'))
        ++begin;
    long long value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (stop == begin)
        return 0;
    // When the digits overflow even long long, from_chars leaves value at 0, so the error has to
    // be tested as well as the size. "-2147483648" also passes through here, since its digits
    // exceed INT_MAX, and comes out as INT_MIN.
    if (error == std::errc::result_out_of_range || value > INT_MAX)
        return negative ? INT_MIN : INT_MAX;
    return static_cast<int>(negative ? -value : value);
}

// The decimal sign is a point whatever the locale, so "0.5" gives 0.5 but "0,5" gives 0. Unlike
// readOptionInteger, a number out of range gives 0 and not the nearest limit.
double readOptionNumber(std::u16string_view text)
{
    const std::string ascii = numberText(text);
    const char* begin = ascii.c_str();
    const char* end = begin + ascii.size();
    if (begin != end && *begin == '+')
        ++begin;
    double value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value, std::chars_format::general);
    if (stop == begin || error != std::errc())
        return 0;
    return value;
}

// Resolves a relative word against the current folder by text alone: "../m/a.vxlib" in /home/u
// becomes /home/m/a.vxlib. The file need not exist and links are not followed.
std::u16string absoluteArgumentPath(std::u16string_view word)
{
    std::filesystem::path path(wideToUtf8(word));
    if (path.is_relative()) {
        std::error_code error;
        const std::filesystem::path current = std::filesystem::current_path(error);
        // If the current folder cannot be read, the word is returned unchanged, still relative.
        if (error)
            return std::u16string(word);
        path = current / path;
    }
    return utf8ToWide(path.lexically_normal().string());
}

// Works from left to right and applies each option at once, so a later option overrides an earlier
// one that sets the same value.
void applyCommandLine(std::span<const std::u16string> words, CommandLineContext& context)
{
    for (size_t i = 0; i < words.size(); ++i) {
        const CommandLineOption* option = nullptr;
        for (const CommandLineOption& candidate : kOptions) {
            if (isWord(words[i], candidate.word)) {
                option = &candidate;
                break;
            }
        }
        if (!option) {
            // An unknown option also ends up here. Without one of the two endings, which are
            // matched with their case, the word is skipped silently.
            const std::u16string path = absoluteArgumentPath(words[i]);
            if (endsWith(path, u".vxusr"))
                context.client.setPreferencesPath(path);
            else if (endsWith(path, u".vxlib"))
                context.client.setLibraryPath(path);
            continue;
        }
        const size_t wanted = static_cast<size_t>(option->argumentCount);
        // As i is below words.size(), the subtraction cannot wrap. For "-proxy h" at the end of
        // the line wanted is 2 and present is 1.
        const size_t present = std::min(wanted, words.size() - i - 1);
        const Args arguments = words.subspan(i + 1, present);
        // An option cut short by the end of the line still applies what it can, except one
        // whose only argument is missing.
        if (present == wanted || present > 0)
            option->apply(context, arguments);
        // Too few words means the end of the line was reached, so there is nothing left to read.
        if (present < wanted)
            return;
        // Steps over the option's words so that they are not read as options or paths; the loop's
        // own ++i steps over the option. For "-host h -slim" i goes from 0 to 2.
        i += wanted;
    }
}

// Builds the player list and count afresh on each call. The count is the desktop players plus the
// slots marked present, so two desktop players with slim on make 3.
void findPlayers(ProgramOptions& options)
{
    options.playerPresent.fill(false);
    options.playerPresent[kSlimServerSlot] = options.slim;
    options.desktopPlayers = findDesktopPlayers();
    options.playerCount = static_cast<int>(options.desktopPlayers.size());
    for (const bool present : options.playerPresent)
        options.playerCount += present ? 1 : 0;
}

// Returns the default player with an empty desktopPlayer unless the chosen id is among the desktop
// players found.
PlayerChoice chosenPlayer(const ProgramOptions& options)
{
    PlayerChoice choice{options.defaultPlayer, options.iTunesAutomation, options.iTunesAppend, {}};
    if (options.desktopPlayerId.empty())
        return choice;
    const auto found = std::find_if(
        options.desktopPlayers.begin(), options.desktopPlayers.end(),
        [&](const DesktopPlayer& player) { return player.id == options.desktopPlayerId; });
    if (found == options.desktopPlayers.end()) {
        writeLog(std::time(nullptr), u"play: the chosen player " +
                                         utf8ToWide(options.desktopPlayerId) +
                                         u" is not installed; the default player is used");
        return choice;
    }
    // The choice gets its own copy of the entry, so it stays valid when findPlayers later replaces
    // the list.
    choice.desktopPlayer = std::make_shared<const DesktopPlayer>(*found);
    return choice;
}

} // namespace sonavix
