#pragma once

#include "platform/AsfAttributes.h"
#include "platform/AsfHeader.h"

#include <cstdint>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace sonavix {

// Edits the attributes in the header of an ASF (Windows Media) file: open reads the header,
// the attribute view takes changes in memory, flush writes them into the file.
//
// The file is not held open between the calls; flush leaves alone a file that changed
// since it was read, and a read-only file. A header that keeps its size (a padding object
// absorbs the difference) is written over the old one; otherwise the whole file is written
// anew under "<file>.tmp", which then takes the file's place (replaceByRename: links, owner
// and permissions kept), so that at every moment either the old or the whole new file is
// there.
class AsfMetadataEditor {
public:
    // Reads the file's header. False, with the reason in error(), when the file cannot be
    // read or its header is not a sound ASF header; the editor is then closed.
    bool open(const std::u16string& path);
    bool isOpen() const { return header_.has_value(); }
    // Why the last open or flush failed.
    const std::string& error() const { return error_; }

    // The header as read (or as last flushed); only while open.
    const AsfHeader& header() const { return *header_; }
    AsfAttributes& attributes() { return attributes_; }
    const AsfAttributes& attributes() const { return attributes_; }

    // Writes the attributes into the file; true when they are there (at once when nothing
    // changed). On failure the file is as it was.
    bool flush();
    void close();

private:
    bool fail(std::string reason);
    bool writeNewFile(int song, const std::u16string& temporary, const std::vector<uint8_t>& header,
                      const struct stat& status);
    void adopt(AsfHeader header, uint64_t fileSize);

    std::u16string path_;
    std::optional<AsfHeader> header_;
    AsfAttributes attributes_;
    uint64_t fileSize_ = 0;
    std::string error_;
};

} // namespace sonavix
