/*
 * Turns a skin folder, or the built-in skin's files and resources, into settings, brushes and one
 * picture per element. applySkin and applySkinFolder settle the folder and name and pass them to
 * apply, which reads the settings, replaces the shared state, rebuilds brushes and pictures and
 * tells the listeners last. saveSkinSettings goes the other way and writes the current settings to
 * a skin's folder. Finding, saving and listing skins share the same two roots, the data folder's
 * and the program folder's.
 */
#include "skin/Skin.h"

#include "library/core/ApplicationLog.h"
#include "library/core/DataInput.h"
#include "library/core/DataOutput.h"
#include "platform/DataFolder.h"
#include "platform/Path.h"
#include "platform/ProgramFolder.h"
#include "platform/SavingFile.h"
#include "platform/Text.h"
#include "skin/SkinBitmap.h"

#include <QFile>
#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sys/stat.h>

// fontconfig keeps its caches, and D-Bus (which Qt's X11 platform talks to) its connection,
// until the process ends.
extern "C" const char* __lsan_default_suppressions()
{
    // LeakSanitizer finds this function by its name, hence the C linkage; each line of the string
    // is one pattern whose leak reports are dropped.
    return "leak:libfontconfig.so\nleak:libdbus-1.so\n";
}

// Resources of a static library are registered by hand, outside any namespace.
static void initPlatinumResources()
{
    Q_INIT_RESOURCE(platinum);
}

namespace sonavix {

namespace {

bool isFolder(const std::string& path)
{
    // stat follows symbolic links, so a link to a folder counts as one; a path that does not exist
    // gives false.
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::vector<std::string> folderNames(const std::string& folder)
{
    std::vector<std::string> names;
    // A listing that fails part way is dropped whole, so callers see a folder without files.
    if (!listFolder(folder, names))
        names.clear();
    return names;
}

std::string dataSkinsFolder()
{
    const std::string data = dataFolder();
    // Without a data folder the result stays empty and callers skip it; appending regardless would
    // give "/skins/" at the file system's root.
    return data.empty() ? std::string() : data + "/skins/";
}

// A BMP file as a picture; a damaged, cut short or unreadable file gives a null image.
QImage readBitmap(const QString& path)
{
    QFile file(path);
    // The limit is 64 << 20 = 67,108,864 bytes, checked before anything is read into memory.
    if (!file.open(QIODevice::ReadOnly) || file.size() > (int64_t{64} << 20))
        return {};
    return decodeSkinBitmap(file.readAll());
}

QString qpath(const std::string& utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace

QColor toQColor(ColorRef colour)
{
    return QColor(redOf(colour), greenOf(colour), blueOf(colour));
}

// The qualified call reaches the free function; the member of the same name would return
// programFolder_ before it is built. Brushes start from the default settings, while the pictures
// stay null until the first load.
Skin::Skin() : programFolder_(sonavix::programFolder())
{
    initPlatinumResources();
    guiFont = QFont("DejaVu Sans");
    // A size in pixels keeps the text from growing with the screen's resolution setting, as one in
    // points would.
    guiFont.setPixelSize(11);
    buttonFont = guiFont;
    makeBrushes();
}

std::optional<std::string> Skin::folderOf(const std::u16string& name) const
{
    const std::string utf8 = wideToUtf8(name);
    // Such a name is not a single folder directly below a skins folder: ".." or "a/b" would lead
    // elsewhere.
    if (utf8.empty() || utf8 == "." || utf8 == ".." || utf8.find('/') != std::string::npos)
        return std::nullopt;
    // The order gives the data folder's skin precedence over one of the same name in the program
    // folder.
    for (const std::string& root : {dataSkinsFolder(), programFolder_ + "skins/"}) {
        if (!root.empty() && isFolder(root + utf8))
            return root + utf8 + "/";
    }
    return std::nullopt;
}

void Skin::applySkin(const std::optional<std::u16string>& name)
{
    try {
        if (!name) {
            apply(std::nullopt, std::nullopt);
            return;
        }
        const std::optional<std::string> folder = folderOf(*name);
        if (!folder || findFileIgnoringCase(folderNames(*folder), "skin.ini").empty()) {
            writeLog(std::time(nullptr),
                     u"Skin \"" + *name + u"\" is missing: using the built-in skin");
            apply(std::nullopt, std::nullopt);
            return;
        }
        apply(folder, *name);
    } catch (...) {
        logTrappedException(u"applySkin");
    }
}

void Skin::applySkinFolder(const std::string& folder)
{
    try {
        std::string path = folder;
        // "/a/b//" becomes "/a/b", which gives the folder "/a/b/" and the name "b". Without the
        // trimming the name would come out empty.
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        const size_t slash = path.rfind('/');
        apply(path + "/", utf8ToWide(slash == std::string::npos ? path : path.substr(slash + 1)));
    } catch (...) {
        logTrappedException(u"applySkin");
    }
}

void Skin::apply(const std::optional<std::string>& folder, std::optional<std::u16string> name)
{
    const std::string settingsFolder = folder ? *folder : programFolder_ + "skin/";
    const std::string iniName = findFileIgnoringCase(folderNames(settingsFolder), "skin.ini");
    // Reading into locals leaves the current skin whole until it is clear that the file is
    // accepted.
    SkinSettings read;
    SkinIniResult result;
    FileDataInput in;
    if (!iniName.empty() && in.open(utf8ToWide(settingsFolder + iniName))) {
        result = readSkinSettings(in, read);
        in.close();
        // Only the read result is kept here: settings, name, pictures and listeners stay as they
        // were.
        if (result.status == SkinIniResult::Status::Unsupported) {
            settingsRead_ = result;
            return;
        }
    } else {
        // Not a reason to stop: the skin is still applied, with the default settings that read
        // holds.
        result.reason = "missing";
    }
    settingsRead_ = result;
    settings_ = read;
    skinName_ = std::move(name);
    skinFolder_ = folder;
    // Brushes come from settings_ and pictures from skinFolder_, so both steps follow the
    // assignments above; listeners are told last because they take over the finished result.
    makeBrushes();
    loadSkinBitmaps();
    notify();
}

bool Skin::saveSkinSettings(const std::u16string& name) const
{
    try {
        std::optional<std::string> folder = folderOf(name);
        if (!folder) {
            const std::string utf8 = wideToUtf8(name);
            const std::string root = dataSkinsFolder();
            // folderOf gives none both for an unusable name and for a skin that does not exist
            // yet, so the name is tested again before a folder is made from it.
            if (root.empty() || utf8.empty() || utf8 == "." || utf8 == ".." ||
                utf8.find('/') != std::string::npos)
                return false;
            folder = root + utf8 + "/";
            // A failure here shows up below, when the file cannot be opened in the folder.
            std::error_code ignored;
            std::filesystem::create_directories(*folder, ignored);
        }
        // The text is completed in memory first, so an exception while writing the settings comes
        // before the file is opened.
        MemoryDataOutput out;
        writeSkinSettings(out, settings_);
        SavingFile file;
        if (!file.open(*folder + "skin.ini"))
            return false;
        file.write(std::string_view(reinterpret_cast<const char*>(out.data()), out.size()));
        return file.commit();
    } catch (...) {
        return false;
    }
}

void Skin::makeBrushes()
{
    backgroundBrush = QBrush(toQColor(settings_.backgroundColour));
    mixInfoBrush = QBrush(toQColor(settings_.mixInfoColour));
    listBrush = QBrush(toQColor(settings_.listColour));
    edgeHighlightBrush = QBrush(toQColor(settings_.edgeHighlightColour));
    edgeLightBrush = QBrush(toQColor(settings_.edgeLightColour));
    edgeFaceBrush = QBrush(toQColor(settings_.edgeFaceColour));
    headerBrush = QBrush(toQColor(settings_.headerColour));
    edgeShadowBrush = QBrush(toQColor(settings_.edgeShadowColour));
}

void Skin::loadSkinBitmaps()
{
    const std::string folder = skinFolder_ ? *skinFolder_ : programFolder_ + "skin/";
    const std::vector<std::string> names = folderNames(folder);
    // Language variants are looked for only in a chosen skin, not among the built-in skin's files.
    const std::string language = skinFolder_ ? languageCode_ : std::string();
    for (size_t i = 0; i < skinElementNames.size(); ++i) {
        const SkinElementInfo& e = skinElementNames[i];
        QImage& image = pictures_[i];
        std::string& source = sources_[i];
        // Clearing first keeps a picture of the previous skin from surviving where the new one has
        // none.
        image = QImage();
        source = "none";
        // The built-in skin takes numbered elements from the resources; its elements with number 0
        // are looked up as files, like those of any other skin.
        if (!skinFolder_ && e.resource != 0) {
            image = readBitmap(":/platinum/" + QString::number(e.resource) + ".bmp");
            source = "builtin";
        } else if (const std::string file = findElementFile(names, e.name, language);
                   !file.empty()) {
            image = readBitmap(qpath(folder + file));
            source = image.isNull() ? "none" : file;
        }
        if (image.isNull() && !e.fallback.empty()) {
            const auto other = static_cast<size_t>(skinElement(e.fallback));
            // The picture is copied as it stands at this moment, so only an element earlier in the
            // table already has the one for this skin. That one may itself be a fallback; the
            // source names just the direct one.
            image = pictures_[other];
            source = image.isNull() ? "none" : "fallback " + std::string(e.fallback);
        }
        // This also resets "builtin" when the resource gave no picture and no fallback helped.
        if (image.isNull())
            source = "none";
    }
}

Size Skin::getBitmapSize(int element) const
{
    const QImage& image = picture(element);
    return image.isNull() ? Size{1, 1} : Size{image.width(), image.height()};
}

PictureSizes Skin::pictureSizes() const
{
    PictureSizes sizes;
    for (int i = 0; i < skinElementCount; ++i)
        sizes[static_cast<size_t>(i)] = getBitmapSize(i);
    return sizes;
}

QImage Skin::icon(int number)
{
    // As a static method this can run before any Skin exists, so it registers the resources
    // itself; doing so again is harmless.
    initPlatinumResources();
    return QImage(":/platinum/icon" + QString::number(number) + ".png");
}

void Skin::addListener(SkinListener* listener)
{
    // Duplicates are not filtered: a listener added twice is told twice, and one removeListener
    // call takes out both entries.
    listeners_.push_back(listener);
}

void Skin::removeListener(SkinListener* listener)
{
    std::erase(listeners_, listener);
}

void Skin::notify()
{
    // a listener may register or leave while it is told
    const std::vector<SkinListener*> listeners = listeners_;
    for (SkinListener* listener : listeners) {
        if (std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end())
            listener->skinChanged();
    }
}

std::vector<std::u16string> listSkins(const Skin& skin)
{
    std::vector<std::string> found;
    for (const std::string& root : {dataSkinsFolder(), skin.programFolder() + "skins/"}) {
        if (root.empty())
            continue;
        for (const std::string& name : folderNames(root)) {
            if (name == "." || name == ".." || !isFolder(root + name))
                continue;
            if (findFileIgnoringCase(folderNames(root + name), "skin.ini").empty())
                continue;
            found.push_back(name);
        }
    }
    // unique drops only equal neighbours, so sorting must come first: {"b", "a", "b"} becomes
    // {"a", "b"}. Comparing bytes puts "Zinc" before "amber".
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    std::vector<std::u16string> names;
    for (const std::string& name : found)
        names.push_back(utf8ToWide(name));
    return names;
}

} // namespace sonavix
