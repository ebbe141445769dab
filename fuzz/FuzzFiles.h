#pragma once

// For readers that take a path: the fuzz input becomes a file in a folder of the run's own.

#include "tags/SongTags.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace sonavix::fuzz {

inline const std::string& fuzzFolder()
{
    static const std::string name = [] {
        char pattern[] = "/tmp/sonavix-fuzz-XXXXXX";
        if (!mkdtemp(pattern))
            std::abort();
        return std::string(pattern);
    }();
    return name;
}

// Writes the input as the file name in the run's folder; its path.
inline std::string writeFuzzInput(const std::string& name, const uint8_t* data, size_t size)
{
    const std::string path = fuzzFolder() + "/" + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0)
        std::abort();
    return path;
}

// Asks the tags for everything they hold.
inline void readEveryField(const SongTags& tags)
{
    (void)(tags.getTitle() + tags.getArtist() + tags.getAlbum() + tags.getGenre() +
           tags.getLyrics() + tags.getComposer() + tags.getLyricist() + tags.getOrchestra() +
           tags.getConductor() + tags.getYearText() + tags.getTrackText());
    (void)(int64_t{tags.getDuration()} + tags.getBitrate() + tags.getTrackNumber() +
           tags.getYear());
    std::span<const uint8_t> data;
    bool zero = false;
    (void)(tags.getAnalysisData(data, zero) + tags.getFingerprintData(data, zero));
    std::string mime;
    (void)tags.getPicture(mime);
}

} // namespace sonavix::fuzz
