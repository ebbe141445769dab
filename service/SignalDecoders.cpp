#include "service/SignalDecoders.h"

#include "analysis/AnalysisObj.h"
#include "platform/Text.h"
#include "service/FlacPcmReader.h"
#include "service/OggPcmReader.h"
#include "service/SongLoading.h"
#include "tags/FlacFileType.h"
#include "tags/OggFileType.h"

namespace sonavix {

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
    oggFileType().setDecodeHook(decodeOggIntoSignal);
    registerOggFileType();
    flacFileType().setDecodeHook(decodeFlacIntoSignal);
    registerFlacFileType();
}

SignalDecodeHook findSignalDecoder(const std::u16string& path)
{
    const FileType* type = findFileType(path);
    return type ? type->decodeHook() : nullptr;
}

} // namespace sonavix
