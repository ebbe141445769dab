/*
 * Takes the program from its raw command-line words to filled-in options, and can print the
 * outcome as name and value pairs. The steps hand on their results through the client and the
 * options, so their order matters: the command line is applied before the recommendation library
 * is chosen, because that choice looks at what has been set so far. The report changes nothing; it
 * reads the same two objects together with process-wide settings kept elsewhere.
 */
#include "client/Startup.h"

#include "client/CommandLine.h"
#include "client/CustomConfig.h"
#include "client/Languages.h"
#include "client/MusicClient.h"
#include "client/Plugins.h"
#include "devices/DiskDeviceManager.h"
#include "jobs/CratefulPages.h"
#include "jobs/JobSettings.h"
#include "jobs/ServerSettings.h"
#include "library/ProcessSettings.h"
#include "library/core/ApplicationLog.h"
#include "library/records/DeviceThunk.h"
#include "mix/DuplicateFinder.h"
#include "platform/Text.h"
#include "tags/SongPictures.h"
#include "tags/TagSettings.h"
#include "web/ServicesServer.h"
#include "web/TiVoService.h"

#include <charconv>
#include <sys/stat.h>

namespace sonavix {

namespace {

// Any failure of stat counts as absent, a folder that may not be searched included, and a
// directory of that name counts as present.
bool exists(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

std::string flag(bool value)
{
    return value ? "1" : "0";
}

// As "%g" writes it, without the process locale's decimal mark.
std::string number(double value)
{
    // Six significant digits need far less room than this, even with sign and exponent as in
    // "-1.23457e-308", so the conversion cannot run out of space and its error code is not looked
    // at.
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    // to_chars writes no terminating zero, so the end pointer has to bound the string. 0.5 gives
    // "0.5" and 1234567.0 gives "1.23457e+06".
    return std::string(buffer, result.ptr);
}

} // namespace

void chooseRecommendationLibrary(MusicClient& client, const ProgramOptions& options,
                                 const std::string& programFolder)
{
    // An empty folder would turn the names below into paths relative to the working directory.
    if (options.serverRecommendations || programFolder.empty())
        return;
    for (const char* name : {"cdbaby.vxlib", "amazon.vxlib"}) {
        // Tested before each name, this does two jobs: on the first turn it keeps a library that
        // was already named, on the second it stops once the first file has been taken.
        if (!client.recommendationLibraryPath().empty())
            return;
        // Plain joining, so the folder must bring its own '/': "/opt/app/" gives
        // "/opt/app/cdbaby.vxlib", while "/opt/app" would give "/opt/appcdbaby.vxlib".
        const std::string path = programFolder + name;
        if (exists(path))
            client.setRecommendationLibraryPath(utf8ToWide(path));
    }
}

std::vector<std::string> runStartupSteps(std::span<const std::u16string> words, MusicClient& client,
                                         ProgramOptions& options, const std::string& programFolder)
{
    chooseDefaultLanguage();
    findLanguageModules();
    CommandLineContext context{client, options};
    applyCommandLine(words, context);
    // This has to come after the command line: it reads the server recommendations switch and
    // leaves a library path alone that is already set.
    chooseRecommendationLibrary(client, options, programFolder);
    std::vector<std::string> plugins = registerPlugins(options, programFolder, &client);
    findPlayers(options);
    loadCustomConfig(programFolder + kCustomConfigName, options);
    return plugins;
}

std::vector<std::pair<std::string, std::string>> settingsReport(const MusicClient& client,
                                                                const ProgramOptions& options)
{
    const std::u16string devices = DeviceThunk::devicesFolder();
    // The order of these entries is the order of the report. Pointers and optionals are reported
    // without being followed when unset: the proxy port is empty without a proxy host, the proxy
    // user is empty without authentication, and a services server port of -1 is shown as empty
    // rather than as a number.
    return {
        {"audiotron", flag(options.audioTron != nullptr)},
        {"demo", flag(options.demo)},
        {"embed", flag(options.embed)},
        {"server_recommendations", flag(options.serverRecommendations)},
        {"recommendation_library", wideToUtf8(client.recommendationLibraryPath())},
        {"itunes_com", flag(options.iTunesAutomation)},
        {"itunes_append", flag(options.iTunesAppend)},
        {"extended_log", flag(errorLogging)},
        {"watch_log_level", std::to_string(options.watchLogLevel)},
        {"host", wideToUtf8(options.host)},
        {"ideas_host", wideToUtf8(options.ideasHost)},
        {"devices_folder", wideToUtf8(devices)},
        {"ideas_folder", cratefulFolder()},
        {"itunes_source", flag(options.iTunesSource)},
        {"slim", flag(options.slim)},
        {"any_image", flag(anyFolderImage)},
        {"noauto", flag(options.noAuto)},
        {"no_disk_scan", flag(DiskDeviceManager::noDiskScan)},
        {"morph", flag(options.morph)},
        {"name_reset", flag(options.nameReset)},
        {"proxy_host", options.proxyHost ? wideToUtf8(*options.proxyHost) : ""},
        {"proxy_port", options.proxyHost ? std::to_string(options.proxyPort) : ""},
        {"proxy_user", options.proxyAuth ? wideToUtf8(options.proxyUser) : ""},
        {"proxy_auth", flag(options.proxyAuth)},
        {"restore", flag(options.restore)},
        {"fp", number(duplicateFactor)},
        {"extm3u_pattern", extinfPattern},
        {"analysis_timeout_factor", number(timeoutFactor)},
        {"memory_check", flag(memoryCheck)},
        {"startup_scan", flag(options.startupScan)},
        {"artist_type", flag(options.artistType)},
        {"artists_prefix", wideToUtf8(artistPicturesFolder)},
        {"remote_access", flag(remoteAccess)},
        {"log_connection", flag(connectionLogEnabled)},
        {"unicode_tags", flag(unicodeTags)},
        {"ascii_tags2", flag(convertUnicodeFrames)},
        {"song_image", flag(options.songImage)},
        {"image_edit", flag(options.imageEdit)},
        {"flat_scrollbars", flag(options.flatScrollbars)},
        {"svserver_port",
         options.servicesServerPort == -1 ? "" : std::to_string(options.servicesServerPort)},
        {"tivo_beacon", flag(useTiVoBeacon)},
        {"minimized", flag(options.minimized)},
        {"multiscreen", flag(options.multiscreen)},
        {"auto_nav", flag(options.autoNavigation)},
        {"philips", flag(options.philips)},
        {"preferences_file", wideToUtf8(client.userFilePath())},
        {"library_file", wideToUtf8(client.cachePath())},
        {"language", std::to_string(currentLanguage)},
        {"language_code", wideToUtf8(languageCode())},
        {"default_player", std::to_string(options.defaultPlayer)},
        {"skin", wideToUtf8(options.skinName)},
        {"music_source", options.musicSource ? std::to_string(*options.musicSource) : ""},
    };
}

} // namespace sonavix
