#include "service/SignalDecoders.h"

#include "analysis/AnalysisObj.h"
#include "platform/Text.h"
#include "service/FlacPcmReader.h"
#include "service/OggPcmReader.h"
#include "service/SongLoading.h"

#include <vector>

namespace sonavix {

namespace {

struct DecodingType {
    std::vector<const char*> extensions;
    SignalDecodeHook decode;
};

std::vector<DecodingType>& registeredTypes()
{
    static std::vector<DecodingType> types;
    return types;
}

} // namespace

bool decodeOggIntoSignal(AnalysisObj& analysis, const std::u16string& path, int32_t limitMs)
{
    OggPcmReader reader;
    return readIntoSignal(analysis.signal, reader, wideToUtf8(path), limitMs);
}

bool decodeFlacIntoSignal(AnalysisObj& analysis, const std::u16string& path, int32_t limitMs)
{
    FlacPcmReader reader;
    return readIntoSignal(analysis.signal, reader, wideToUtf8(path), limitMs);
}

void registerDecodingFileTypes()
{
    auto& types = registeredTypes();
    types.clear();
    types.push_back({{".ogg"}, decodeOggIntoSignal});
    types.push_back({{".fla", ".flac"}, decodeFlacIntoSignal});
}

SignalDecodeHook findSignalDecoder(const std::u16string& path)
{
    const std::string name = wideToUtf8(path);
    for (const DecodingType& type : registeredTypes())
        for (const char* extension : type.extensions)
            if (endsWithNoCase(name, extension))
                return type.decode;
    return nullptr;
}

} // namespace sonavix
