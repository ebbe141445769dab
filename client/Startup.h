#pragma once

#include <span>
#include <string>
#include <utility>
#include <vector>

namespace sonavix {

class MusicClient;
struct ProgramOptions;

// Start-up's steps before the window, in the program's order: the default language and the
// language list, the command line (words as the process got them, its own path first), the
// default recommendation library, the registrations and plug-ins, the players and
// "custom.vxcfg". programFolder ends in '/'. The plug-in files whose entry point was
// called, in call order.
std::vector<std::string> runStartupSteps(std::span<const std::u16string> words, MusicClient& client,
                                         ProgramOptions& options, const std::string& programFolder);

// Step 6: with local recommendations and no library named, "cdbaby.vxlib", else
// "amazon.vxlib", of the program folder becomes the recommendation library when it exists.
void chooseRecommendationLibrary(MusicClient& client, const ProgramOptions& options,
                                 const std::string& programFolder);

// Every switch and value of the command line and the start-up state by name, in a fixed
// order: booleans "0"/"1", numbers as "%g" would write them, what is not set empty.
std::vector<std::pair<std::string, std::string>> settingsReport(const MusicClient& client,
                                                                const ProgramOptions& options);

} // namespace sonavix
