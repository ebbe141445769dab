#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace sonavix {

class MusicClient;
struct SongPicture;

// The text after the last '.' of the path's file name; none when the name has no '.'.
std::optional<std::u16string> fileNameExtension(std::u16string_view path);

// What saveImageAs needs from outside: a file chooser (title, default extension, filter;
// none for cancel), whether a file exists, the overwrite question, the copy.
struct SaveImageOps {
    std::function<std::optional<std::u16string>(
        std::u16string_view title, std::u16string_view initialName, std::u16string_view filter)>
        chooseFile;
    std::function<bool(const std::u16string& path)> exists;
    // The overwrite question about the final name; true for Yes.
    std::function<bool(const std::u16string& path)> askOverwrite;
    std::function<bool(const std::u16string& from, const std::u16string& to)> copy;
};
// Saves the picture file under a name the user chooses: the extension is appended to the
// chosen name first, and the final name is the one tested and asked about; on No the
// chooser opens again. The path written to, none when nothing was written.
std::optional<std::u16string> saveImageAs(const std::u16string& picturePath,
                                          const SaveImageOps& ops);

// The picture's file extension: the file's, else the one of its type; empty when unknown.
std::u16string pictureExtension(const SongPicture& picture);
// Saves the shown picture under a name the user chooses (through the controller's dialogs);
// its bytes are written whole or not at all.
void saveImageAs(MusicClient& client, const SongPicture& picture);

} // namespace sonavix
