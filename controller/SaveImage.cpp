// Saving the song picture under a name the user chooses.
#include "controller/SaveImage.h"

#include "controller/ClientDialogs.h"
#include "controller/ClientTexts.h"
#include "controller/MusicClient.h"
#include "library/core/NameRules.h"
#include "library/text/LocalizedText.h"
#include "platform/SavingFile.h"
#include "platform/Text.h"
#include "tags/SongPictures.h"

#include <sys/stat.h>

namespace sonavix {

namespace {

const LocalizedText saveImageTitle(40568); // "Save Image As..."

} // namespace

// Both separators are searched from the end, so that a dot in a folder name is not taken for the
// extension. "/music/v1.2/cover" gives none because its last dot stands before the last slash,
// "/music/cover.tar.gz" gives "gz", and "cover." gives an empty string rather than none.
std::optional<std::u16string> fileNameExtension(std::u16string_view path)
{
    const size_t dot = path.rfind(u'.');
    const size_t slash = path.rfind(u'/');
    if (dot == std::u16string_view::npos || (slash != std::u16string_view::npos && dot < slash))
        return std::nullopt;
    return std::u16string(path.substr(dot + 1));
}

std::optional<std::u16string> saveImageAs(const std::u16string& picturePath,
                                          const SaveImageOps& ops)
{
    if (picturePath.empty())
        return std::nullopt;
    // A picture path without an extension still gets one, "tmp", since the default name, the
    // filter and the completed target are all built from it.
    const std::u16string ext = fileNameExtension(picturePath).value_or(u"tmp");
    const std::u16string dotExt = u"." + ext;
    for (;;) {
        const std::optional<std::u16string> chosen =
            ops.chooseFile(saveImageTitle.text(), u"Untitled" + dotExt, u"*." + ext);
        if (!chosen || chosen->empty())
            return std::nullopt;
        std::u16string target = *chosen;
        // The name is completed before it is tested, so that the file asked about is the file
        // that gets written.
        const bool endsWithExt =
            target.size() >= dotExt.size() &&
            equalsCaseBlind(std::u16string_view(target).substr(target.size() - dotExt.size()),
                            dotExt);
        // With ".jpg" as the extension, "cover" becomes "cover.jpg", "cover.JPG" stays as typed,
        // and "cover.png" becomes "cover.png.jpg", so the name keeps telling the real type of the
        // bytes.
        if (!endsWithExt)
            target += dotExt;
        // The question is asked only for a name that exists; No starts the loop again, and only an
        // empty choice or a cancel leaves it without writing.
        if (ops.exists(target) && !ops.askOverwrite(target))
            continue;
        // A failed copy ends the whole operation; the chooser does not open a second time.
        if (!ops.copy(picturePath, target))
            return std::nullopt;
        return target;
    }
}

std::u16string pictureExtension(const SongPicture& picture)
{
    if (!picture.filePath.empty())
        return fileNameExtension(picture.filePath).value_or(std::u16string());
    static const std::pair<std::string_view, std::u16string_view> kTypes[] = {
        {"image/jpeg", u"jpg"},
        {"image/jpg", u"jpg"},
        {"image/png", u"png"},
        {"image/gif", u"gif"},
        {"image/bmp", u"bmp"}};
    // The type must match exactly, letter case included; another type leaves the extension empty,
    // and the saving below then stops before it opens a dialog.
    for (const auto& [type, ext] : kTypes) {
        if (picture.mimeType == type)
            return std::u16string(ext);
    }
    return {};
}

void saveImageAs(MusicClient& client, const SongPicture& picture)
{
    const std::u16string ext = pictureExtension(picture);
    if (picture.empty() || ext.empty())
        return;
    // A picture from tags has no file: its bytes are written instead of copied.
    const std::u16string source = picture.fromFile ? picture.filePath : u"picture." + ext;
    // The operations hold the client and the picture by reference, which is enough because
    // saveImageAs calls them before it returns.
    SaveImageOps ops;
    ops.chooseFile = [&client](std::u16string_view title, std::u16string_view,
                               std::u16string_view filter) {
        ClientDialogs* dialogs = client.dialogs();
        return dialogs ? dialogs->chooseFile(title, filter, true) : std::nullopt;
    };
    ops.exists = [](const std::u16string& path) {
        struct stat info;
        return ::stat(wideToUtf8(path).c_str(), &info) == 0;
    };
    ops.askOverwrite = [&client](const std::u16string&) {
        return client.askYesNo(texts::fileExists.text());
    };
    // The bytes shown are the picture file's (or the tag's): they are written whole or not at
    // all.
    ops.copy = [&picture](const std::u16string&, const std::u16string& to) {
        // The source path is not read here: it only supplied the extension, and the bytes come
        // from the picture in memory.
        SavingFile file;
        if (!file.open(wideToUtf8(to)))
            return false;
        file.write(std::string_view(reinterpret_cast<const char*>(picture.bytes.data()),
                                    picture.bytes.size()));
        return file.commit();
    };
    saveImageAs(source, ops);
}

} // namespace sonavix
