#pragma once

#include "service/AnalysisValues.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace sonavix {

class AnalysisObj;
struct PrintResult;

// The longest part of a song that "analyze" looks at, in ms.
inline constexpr int kAnalyzeLoadLimitMs = 600000;

// Loads the song at path (UTF-8, as given on the command line) into analysis's signal,
// keeping at most limitMs, through the reader or decoder of its format (songDecoderFor).
// False when the song cannot be loaded.
bool loadSong(AnalysisObj& analysis, const std::string& path, int limitMs);

// "fp": the song's print into the print file at result; the exit code.
int generatePrint(const std::string& song, const std::string& result);
// Loads the song and computes its print: 0, or 10 when the song is too short. A song that
// cannot be loaded and every engine error are exceptions.
int computePrintArrays(const std::string& song, PrintResult& print);

// "analyze": the song's 35 analysis values into the result file at result; the exit code.
int analyzeSong(const std::string& song, const std::string& result);
// True when all 35 values were computed.
bool computeAnalysisValues(const std::string& song, AnalysisResult& values);

// "uninstall": there is no service to remove; says so on out.
void uninstallService(std::ostream& out);

// The program: lends the engine its song decoders, runs the command given by args (the
// arguments after the program name) and returns its exit code. A wrong argument count or an
// unknown command prints the usage on err.
int runService(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace sonavix
