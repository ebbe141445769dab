#pragma once

#include "skin/rules/FrameGeometry.h"
#include "skin/rules/SkinElements.h"
#include "skin/rules/SkinSettings.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QImage>
#include <array>
#include <optional>
#include <string>
#include <vector>

namespace sonavix {

// Windows drawn from the skin register here: a change of skin tells each of them to take
// the new colours, pictures and metrics and repaint.
class SkinListener {
public:
    virtual void skinChanged() = 0;

protected:
    ~SkinListener() = default;
};

QColor toQColor(ColorRef colour);

// The program's skin: its settings, the brushes and fonts made from them and one picture per
// element. Skins live in "<program folder>/skins/<name>/" and "<data folder>/skins/<name>/"
// (users cannot write the program folder; the data folder's skin wins on an equal name).
// The built-in skin "Platinum" draws from the program's resources, with its settings from
// "<program folder>/skin/skin.ini" and further pictures from "<program folder>/skin/".
// Made once by the program's start-up (after the application object) and handed to the
// windows that draw with it; it must outlive them. User-interface thread only.
class Skin {
public:
    Skin();

    // Switches to the skin of that name, or to the built-in skin for none. A skin whose
    // folder or "skin.ini" is gone gives the built-in skin (the name is cleared and the
    // fact logged); a "skin.ini" that cannot be read gives the default settings; one of
    // another version changes nothing. Every registered window is told.
    void applySkin(const std::optional<std::u16string>& name);
    // The same for a skin folder given by its path (developer tools); the folder's own name
    // becomes the skin name.
    void applySkinFolder(const std::string& folder);

    // Writes the current settings as that skin's "skin.ini" (in its folder; a new skin's goes
    // to the data folder), whole or not at all; false when it could not be saved.
    bool saveSkinSettings(const std::u16string& name) const;

    // (Re)loads every element's picture for the current skin and language.
    void loadSkinBitmaps();

    // The two-letter code of the user-interface language ("de"): a skin's "<element>_<code>
    // .bmp" is preferred over "<element>.bmp". Empty for none. Takes effect at the next load.
    void setLanguageCode(std::string code) { languageCode_ = std::move(code); }
    const std::string& languageCode() const { return languageCode_; }

    // Where skins and the built-in skin's files are looked for (tests point it elsewhere);
    // ends in '/'.
    void setProgramFolder(std::string folder) { programFolder_ = std::move(folder); }
    const std::string& programFolder() const { return programFolder_; }

    // The current skin's name; none for the built-in skin.
    const std::optional<std::u16string>& skinName() const { return skinName_; }
    // How the last "skin.ini" read went.
    const SkinIniResult& settingsRead() const { return settingsRead_; }

    const SkinSettings& settings() const { return settings_; }

    // An element's picture; a null image when the skin has none.
    const QImage& picture(int element) const { return pictures_[static_cast<size_t>(element)]; }
    // Its size, 1 x 1 for none.
    Size getBitmapSize(int element) const;
    PictureSizes pictureSizes() const;
    // Where an element's picture came from: the file name used, "builtin", "fallback OTHER"
    // or "none".
    const std::string& pictureSource(int element) const
    {
        return sources_[static_cast<size_t>(element)];
    }
    // One of the tree's icons (101-108).
    static QImage icon(int number);

    QBrush backgroundBrush, mixInfoBrush, listBrush, edgeHighlightBrush, edgeLightBrush,
        edgeFaceBrush, headerBrush, edgeShadowBrush;
    QFont guiFont;
    QFont buttonFont;

    void addListener(SkinListener* listener);
    void removeListener(SkinListener* listener);

private:
    void apply(const std::optional<std::string>& folder, std::optional<std::u16string> name);
    void makeBrushes();
    void notify();
    std::optional<std::string> folderOf(const std::u16string& name) const;

    std::string programFolder_;
    std::string languageCode_;
    std::optional<std::u16string> skinName_;
    std::optional<std::string> skinFolder_; // none: the built-in skin
    SkinSettings settings_;
    SkinIniResult settingsRead_;
    std::array<QImage, skinElementCount> pictures_;
    std::array<std::string, skinElementCount> sources_;
    std::vector<SkinListener*> listeners_;
};

// The names of the installed skins: every folder under the skins folders of the skin's program
// folder and of the data folder that holds a "skin.ini", each name once, in byte order.
std::vector<std::u16string> listSkins(const Skin& skin);

} // namespace sonavix
