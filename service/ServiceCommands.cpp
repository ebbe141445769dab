#include "service/ServiceCommands.h"

#include "analysis/AnalysisObj.h"
#include "analysis/PrintGeneration.h"
#include "library/core/ApplicationLog.h"
#include "library/core/DataOutput.h"
#include "library/core/Print.h"
#include "platform/Text.h"
#include "service/ServiceExitCodes.h"
#include "service/SongDecoders.h"

#include <exception>
#include <ostream>

namespace sonavix {

namespace {

constexpr double kAnalysisSilenceThreshold = 2.2;
constexpr int kResultVersion = 1;

// Logs what the handler that calls it trapped: "Trapped exception in " the context, with
// the error's own text when it has one.
void logTrapped(const std::string& context)
{
    try {
        throw;
    } catch (const std::exception& error) {
        logTrappedException(utf8ToWide(context + ": " + error.what()));
    } catch (...) {
        logTrappedException(utf8ToWide(context));
    }
}

} // namespace

bool loadSong(AnalysisObj& analysis, const std::string& path, int limitMs)
{
    return analysis.Open(path, nullptr, limitMs);
}

int computePrintArrays(const std::string& song, PrintResult& print)
{
    return GeneratePrintFromFile(song, print);
}

int generatePrint(const std::string& song, const std::string& result)
{
    PrintResult arrays;
    try {
        if (computePrintArrays(song, arrays) == kPrintTooShort)
            return ServiceExit::kPrintTooShort;
    } catch (...) {
        logTrapped("fp " + song);
        return ServiceExit::kPrintLoadFailed;
    }
    Print print;
    print.fromValues(arrays.values, arrays.noteCodes);
    FileDataOutput out;
    if (!out.open(utf8ToWide(result)))
        return ServiceExit::kPrintOpenFailed;
    try {
        print.writeVersioned(out);
        out.close();
    } catch (...) {
        logTrapped("fp writing " + result);
        return ServiceExit::kPrintWriteFailed;
    }
    return out.failed() ? ServiceExit::kPrintWriteFailed : ServiceExit::kSuccess;
}

bool computeAnalysisValues(const std::string& song, AnalysisResult& values)
{
    values.fill(0);
    try {
        AnalysisObj analysis;
        if (!loadSong(analysis, song, kAnalyzeLoadLimitMs))
            return false;
        if (analysis.signal.Channels() == 2)
            analysis.PrepareStereo(analysis.targetRate, kAnalysisSilenceThreshold);
        else
            analysis.PrepareSignal(analysis.targetRate, kAnalysisSilenceThreshold);
        analysis.Analyze();
        for (int i = 0; i < kAnalysisValueCount; ++i) {
            const AnalysisValueRow& row = kAnalysisValueRows[std::size_t(i)];
            values[std::size_t(i)] =
                mapAnalysisValue(engineQuantities(analysis, row.selector), row);
        }
        return true;
    } catch (...) {
        logTrapped("analyze " + song);
        return false;
    }
}

int analyzeSong(const std::string& song, const std::string& result)
{
    AnalysisResult values;
    if (!computeAnalysisValues(song, values))
        return ServiceExit::kAnalyzeLoadFailed;
    FileDataOutput out;
    if (!out.open(utf8ToWide(result)))
        return ServiceExit::kAnalyzeOpenFailed;
    try {
        out.writeByte(kResultVersion);
        for (int16_t v : values)
            out.writeShort(v);
        out.close();
    } catch (...) {
        logTrapped("analyze writing " + result);
        return ServiceExit::kAnalyzeWriteFailed;
    }
    return out.failed() ? ServiceExit::kAnalyzeWriteFailed : ServiceExit::kSuccess;
}

void uninstallService(std::ostream& out)
{
    out << "Quorvane Sonavix Service is not installed.\n";
}

int runService(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    registerSongDecoders();
    const std::string command = args.empty() ? std::string() : args[0];
    if (command == "install")
        return ServiceExit::kSuccess;
    if (command == "uninstall") {
        uninstallService(out);
        return ServiceExit::kSuccess;
    }
    if (args.size() == 3 && command == "fp")
        return generatePrint(args[1], args[2]);
    if (args.size() == 3 && command == "analyze")
        return analyzeSong(args[1], args[2]);
    err << "usage: SonavixService fp|analyze SONG RESULT | install | uninstall\n";
    return ServiceExit::kUsage;
}

} // namespace sonavix
