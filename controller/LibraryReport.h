#pragma once

#include <string>

namespace sonavix {

class MusicClient;

// The library report: a small HTML page with the shown library's song count, disk space and
// playing time and its albums by artist.
class LibraryReport {
public:
    explicit LibraryReport(MusicClient& client) : client_(client) {}
    LibraryReport(const LibraryReport&) = delete;
    LibraryReport& operator=(const LibraryReport&) = delete;

    // The "Save Report" command, and the report itself; false when the file could not be
    // written.
    void saveReport();
    bool writeReport(const std::u16string& path);

private:
    MusicClient& client_;
};

} // namespace sonavix
