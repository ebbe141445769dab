#pragma once

#include "library/core/FileType.h"

namespace sonavix {

// FLAC song files (".flac", ".fla"), whose tags FLACDecoder reads and writes. There is one
// descriptor for the whole run (flacFileType()); its decode hook is empty until the analysis
// program installs its decoder with setDecodeHook, before it registers the type.
class FlacFileType final : public FileType {
public:
    // "FLAC".
    std::u16string name() const override;
    // ".flac", ".fla".
    std::span<const std::u16string_view> extensions() const override;
    // At least 5 characters ending in ".fla", or at least 6 ending in ".flac", any case.
    bool accepts(std::u16string_view path) const override;
    std::unique_ptr<MediaFile> create(const std::u16string& path,
                                      bool tagsOnly = false) const override;
    void destroy(std::unique_ptr<MediaFile> file) const override;
};

FlacFileType& flacFileType();

// Adds the FLAC descriptor to the file-type registry; start-up calls it right after
// registerOggFileType.
void registerFlacFileType();

} // namespace sonavix
