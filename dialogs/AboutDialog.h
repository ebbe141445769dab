#pragma once

#include "skin/SkinnedWindow.h"
#include "skin/rules/DialogLayout.h"

#include <string>
#include <vector>

namespace sonavix {

class Library;
class MusicClient;
class SettingsStore;

// The program's version as the about box shows it.
inline constexpr char16_t kProgramVersion[] = u"1.1.4";
// The addresses the about box names: the support address and the web site of the settings
// that the Help commands use; a line whose address is not set stays empty.
struct AboutAddresses {
    std::u16string feedback;
    std::u16string web;
};
AboutAddresses aboutAddresses(const SettingsStore& settings);

// The counts of a library the about box shows; of the controller's main library (all 0
// without one).
LibraryCounts countSongs(const Library& library);
LibraryCounts countSongs(const MusicClient& client);
// The seven lines as drawn: name, version and build date; the notice; the two addresses; the
// three counts (with the verification suffix when some ready songs need it).
std::vector<std::u16string> aboutLines(const LibraryCounts& counts,
                                       const AboutAddresses& addresses);
// What is measured for the size: the first four lines whole, the counts' labels alone.
std::vector<std::u16string> aboutMeasuredTexts(const AboutAddresses& addresses);
// The build's time stamp (seconds since 1970), fixed when the program is built.
int64_t buildTimeStamp();

// The about box: a small skinned modal dialog with the lines above and button 20 ("OK").
class AboutDialog : public SkinnedDialog {
public:
    explicit AboutDialog(Skin& skin);
    // Shows the box over the owner with the library's counts and the addresses; IDOK by OK
    // or the close box, IDCANCEL by Esc.
    int show(QWidget* owner, const LibraryCounts& counts, const AboutAddresses& addresses);
    // Ends the box with IDOK (button 20).
    void close();

    int getWidth() const { return size_.width; }
    int getHeight() const { return size_.height; }
    const std::vector<std::u16string>& lines() const { return lines_; }

protected:
    void paintContents(QPainter& painter) override;
    void closeBoxClicked() override;
    void reject() override;

private:
    Size size_;
    std::vector<std::u16string> lines_;
};

} // namespace sonavix
