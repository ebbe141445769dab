#pragma once

// One audio reader on hostile files: any bytes load or are refused, never crash, hang or read
// out of bounds. The readers take paths, so the bytes go to a file of this process first.
#include "analysis/AnalysisObj.h"
#include "analysis/VantrelError.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

template <class Reader> int fuzzAudioReader(const uint8_t* data, std::size_t size, const char* name)
{
    static const std::string path =
        std::string("/tmp/fuzz_") + name + "." + std::to_string(getpid());
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    Reader reader;
    sonavix::AnalysisObj analysis;
    try {
        // A short limit keeps the sample buffer small whatever the file claims.
        analysis.Open(path, &reader, 3000);
    } catch (const sonavix::VantrelError&) {
    }
    std::remove(path.c_str());
    return 0;
}
