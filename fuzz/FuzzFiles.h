#pragma once

// Fuzz targets that read song files: the input written out as a file in a folder of the
// run's own.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace sonavix::fuzz {

// A fresh folder under /tmp, made on first use.
inline const std::string& folder()
{
    static const std::string name = [] {
        char pattern[] = "/tmp/sonavix-fuzz-XXXXXX";
        if (!mkdtemp(pattern))
            std::abort();
        return std::string(pattern);
    }();
    return name;
}

// Writes the bytes as the file at path; a failure ends the run.
inline void writeInput(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0)
        std::abort();
}

} // namespace sonavix::fuzz
