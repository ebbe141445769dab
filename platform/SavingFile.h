#pragma once

#include <string>
#include <string_view>

namespace sonavix {

// Writes a file so that it is whole, old or new, at every moment: the bytes go to
// "<name>-saving", which commit flushes to disk and renames over the file. Every write and
// the close are checked; a failure anywhere (a full disk) makes commit answer false, and the
// old file stays as it was. A file dropped without commit leaves nothing behind.
class SavingFile {
public:
    SavingFile() = default;
    SavingFile(const SavingFile&) = delete;
    SavingFile& operator=(const SavingFile&) = delete;
    ~SavingFile();

    // Creates "<path>-saving" (path in UTF-8, its bytes being the file's name); false when it
    // cannot be created.
    bool open(const std::string& path);
    // Buffers and writes; a failed write is remembered for commit.
    void write(std::string_view bytes);
    // Writes what is buffered, syncs, closes and renames; false on any failure so far.
    bool commit();

private:
    bool flush();
    void discard();

    int fd_ = -1;
    bool failed_ = false;
    std::string path_;
    std::string savingPath_;
    std::string buffer_;
};

// Removes the "<path>-saving" (path in UTF-8) that a save stopped by a kill or a power cut
// left: nothing reads it, and it can be as large as the file it was to replace. The owner of
// the file calls it as it loads the file at start.
void removeLeftSaving(const std::string& path);

// Puts on disk the entries of the folder that holds the path (in UTF-8), so that a rename
// in it survives a crash.
void syncFolderOf(const std::string& path);

} // namespace sonavix
