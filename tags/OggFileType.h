#pragma once

#include "library/core/FileType.h"

namespace sonavix {

// Ogg Vorbis song files (".ogg"), whose tags OggReader reads and writes. There is one
// descriptor for the whole run (oggFileType()); its decode hook is empty until the analysis
// program installs its decoder with setDecodeHook, before it registers the type.
class OggFileType final : public FileType {
public:
    // "Ogg Vorbis".
    std::u16string name() const override;
    std::span<const std::u16string_view> extensions() const override;
    // At least 5 characters, the last four ".ogg" in any case.
    bool accepts(std::u16string_view path) const override;
    std::unique_ptr<MediaFile> create(const std::u16string& path,
                                      bool tagsOnly = false) const override;
    void destroy(std::unique_ptr<MediaFile> file) const override;
};

OggFileType& oggFileType();

// Adds the Ogg Vorbis descriptor to the file-type registry; start-up calls it once, before
// registering FLAC.
void registerOggFileType();

} // namespace sonavix
