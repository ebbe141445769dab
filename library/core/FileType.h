#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace sonavix {

class AnalysisObj;
class MediaFile;

// Decodes a song into the analysis object's signal, keeping at most limitMs of it (-1 for
// the whole song); false when the file cannot be opened. Only the analysis program has
// decoders to install.
using DecodeHook = bool (*)(AnalysisObj& analysis, const std::u16string& path, int32_t limitMs);

// A kind of song file: its display name, its extensions, a test on a path, how to open it
// as a MediaFile and, in the analysis program, how to decode it. Descriptors are
// process-wide objects that live for the whole run.
class FileType {
public:
    FileType() = default;
    FileType(const FileType&) = delete;
    FileType& operator=(const FileType&) = delete;
    virtual ~FileType() = default;

    virtual std::u16string name() const = 0;
    // Each extension with its dot, in lower case.
    virtual std::span<const std::u16string_view> extensions() const = 0;
    // Whether the path is a file of this type; by default, whether it ends in one of the
    // extensions, ignoring case.
    virtual bool accepts(std::u16string_view path) const;
    // The file's tags, read at once; a file that cannot be read still gives an object with
    // empty fields. tagsOnly lets a class skip measuring the audio (length and bitrate).
    virtual std::unique_ptr<MediaFile> create(const std::u16string& path,
                                              bool tagsOnly = false) const = 0;
    // Ends a media file that create made.
    virtual void destroy(std::unique_ptr<MediaFile> file) const = 0;
    // Runs the installed decode hook; false without one.
    virtual bool openDecoder(AnalysisObj& analysis, const std::u16string& path,
                             int32_t limitMs) const;

    // Installed before the type is registered; never changed afterwards.
    void setDecodeHook(DecodeHook hook) { decodeHook_ = hook; }
    DecodeHook decodeHook() const { return decodeHook_; }

private:
    DecodeHook decodeHook_ = nullptr;
};

// Whether the path ends in the extension (with its dot), ignoring case.
bool endsWithExtension(std::u16string_view path, std::u16string_view extension);

// The process-wide file-type registry: filled during start-up, before any folder is scanned,
// and only read afterwards (from any thread). It does not own the descriptors.
void registerFileType(const FileType& type);
// Takes a descriptor out again; for descriptors that do not live for the whole run (tests).
void unregisterFileType(const FileType& type);
// The first registered descriptor, in order of registration, that accepts the path; none
// when no descriptor does.
const FileType* findFileType(std::u16string_view path);
std::span<const FileType* const> registeredFileTypes();

} // namespace sonavix
