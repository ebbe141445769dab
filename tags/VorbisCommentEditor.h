#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sonavix {

// Rewrites the comment header of an Ogg Vorbis file: open reads the headers of the input's
// first logical stream, the caller edits comments(), write writes the whole file with the
// new comment header. The first stream's audio packets are repaged, not decoded; everything
// after the first stream (later links of a chained file) is copied byte for byte. Input and
// output are open file descriptors that stay the caller's; the input must be seekable. An
// editor writes once.
class VorbisCommentEditor {
public:
    VorbisCommentEditor();
    ~VorbisCommentEditor();
    VorbisCommentEditor(const VorbisCommentEditor&) = delete;
    VorbisCommentEditor& operator=(const VorbisCommentEditor&) = delete;

    // Reads the three Vorbis headers from the input's current position. On failure the
    // editor is cleared and lastError() tells why.
    bool open(int input);
    // The comments ("NAME=value", any bytes), editable between open and write.
    std::vector<std::string>& comments();
    // The input's vendor text; the new comment header keeps it.
    const std::string& vendor() const;
    // Writes the whole stream with the new comment header. False when the input could not
    // be copied to its end or a write came up short.
    bool write(int output);
    // The text of the last failure (or of data skipped as corrupt); empty when there was none.
    // For diagnosis only.
    const std::string& lastError() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace sonavix
