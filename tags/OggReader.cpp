#include "tags/OggReader.h"

#include "library/core/ApplicationLog.h"
#include "platform/FileDescriptor.h"
#include "platform/FileReplace.h"
#include "tags/FileOrganising.h"
#include "tags/VorbisCommentEditor.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vorbis/vorbisfile.h>

namespace sonavix {

namespace {

// vorbisfile's answer for an invalid argument (a stream it could not open, for one).
constexpr double kInvalid = OV_EINVAL;

int32_t clampToInt32(double value)
{
    if (!std::isfinite(value) || value <= 0)
        return 0;
    return value >= INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
}

} // namespace

OggReader::OggReader(std::u16string path) : VorbisCommentFile(std::move(path))
{
    try {
        read();
    } catch (...) {
        logTrappedException(u"OggReader::OggReader");
    }
}

void OggReader::read()
{
    // Not blocking, so that a named pipe with a song's name cannot hang the reader.
    const int fd = ::open(nativePath(path_).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat info;
    FILE* file = nullptr;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || !(file = ::fdopen(fd, "rb"))) {
        ::close(fd);
        return;
    }
    OggVorbis_File vorbis;
    if (ov_open(file, &vorbis, nullptr, 0) != 0) {
        std::fclose(file);
        return;
    }
    readable_ = true;
    if (const vorbis_comment* comments = ov_comment(&vorbis, -1)) {
        for (int i = 0; i < comments->comments; ++i) {
            if (comments->user_comments[i])
                takeComment(std::string_view(comments->user_comments[i],
                                             static_cast<size_t>(comments->comment_lengths[i])));
        }
    }
    const double seconds = ov_time_total(&vorbis, -1);
    duration_ = seconds == kInvalid ? 0 : clampToInt32(std::trunc(seconds));
    const long bitrate = ov_bitrate(&vorbis, -1);
    bitrate_ = bitrate == OV_EINVAL ? 0 : clampToInt32(static_cast<double>(bitrate));
    ov_clear(&vorbis);
}

bool OggReader::saveTo(std::u16string target)
{
    try {
        if (!target.empty() && isSameFile(target, path_))
            target.clear();
        if (!target.empty() && !createParentFolders(target))
            return false;
        const bool toTemporary = target.empty();
        // A link keeps its place: the file it leads to gets the new tags. A read-only song
        // stays as it is.
        const std::optional<std::u16string> songFile =
            toTemporary ? rewriteTarget(path_) : std::optional(path_);
        if (!songFile)
            return false;
        FileDescriptor song(*songFile, O_RDONLY | O_NONBLOCK);
        struct stat info;
        if (!song.isOpen() || ::fstat(song.get(), &info) != 0 || !S_ISREG(info.st_mode))
            return false;
        const std::u16string output = toTemporary ? *songFile + u".tmp" : target;

        VorbisCommentEditor editor;
        if (!editor.open(song.get()))
            return false;
        // Comments of no field of ours stay, after ours and in their old order; one without
        // "=" is no comment and goes.
        std::vector<std::string> kept;
        for (std::string& comment : editor.comments()) {
            if (!vorbisFieldOf(comment) && comment.find('=') != std::string::npos)
                kept.push_back(std::move(comment));
        }
        std::vector<std::string>& comments = editor.comments();
        comments = fieldComments();
        comments.insert(comments.end(), std::make_move_iterator(kept.begin()),
                        std::make_move_iterator(kept.end()));

        FileDescriptor out = createNewFile(output);
        if (!out.isOpen())
            return false;
        const bool written = editor.write(out.get());
        if (toTemporary ? !finishReplacement(out, output, info, written)
                        : !finishNewFile(out, output, info.st_mode, written))
            return false;
        song.close();
        return !toTemporary || replaceByRename(output, *songFile);
    } catch (...) {
        logTrappedException(u"OggReader::saveTo");
        return false;
    }
}

} // namespace sonavix
