/*
 * Gathers the texts and song counts of the about box and shows them in a modal dialog. The lines
 * are made in two steps: aboutMeasuredTexts gives the fixed part that decides the size, and
 * aboutLines appends the numbers to the same list. Both therefore depend on the same order of
 * seven entries, which painting also follows. show() prepares everything before it blocks in
 * exec(), and the ways to end the box pass their own result to done().
 */
#include "dialogs/AboutDialog.h"

#include "controller/Commands.h"
#include "controller/MusicClient.h"
#include "library/Library.h"
#include "library/Song.h"
#include "library/text/LocaleFormat.h"
#include "library/text/LocalizedText.h"
#include "platform/SettingsStore.h"
#include "platform/Text.h"
#include "skin/CustomButton.h"
#include "skin/DialogParts.h"
#include "skin/rules/ButtonTable.h"

#include <QPainter>

#ifndef SONAVIX_BUILD_TIME
// The build may define the stamp as a number of seconds; without it the box shows the date of
// second 0, in 1970.
#define SONAVIX_BUILD_TIME 0
#endif

namespace sonavix {

namespace {

const LocalizedText titleText(40178);
const LocalizedText noticeText(40179);
const LocalizedText feedbackText(40180);
const LocalizedText webText(40181);
const LocalizedText totalText(40182);
const LocalizedText readyText(40183);
const LocalizedText unanalyzableText(40184);
const LocalizedText needVerificationText(40187);
const LocalizedText oneNeedsVerificationText(40188);
const LocalizedText buildDateText(40438);

std::u16string firstLine()
{
    // The date formatter takes 32 bits, so the stamp has to stay below 2^31 seconds, which is
    // reached in January 2038.
    return formatLocalized(titleText, kProgramVersion) +
           formatLocalizedDate(buildDateText, static_cast<int32_t>(buildTimeStamp()));
}

} // namespace

int64_t buildTimeStamp()
{
    return SONAVIX_BUILD_TIME;
}

LibraryCounts countSongs(const Library& library)
{
    LibraryCounts counts;
    counts.total = static_cast<int>(library.songCount());
    for (size_t i = 0; i < library.songCount(); ++i) {
        const FileSong* song = library.songAt(i);
        // Songs needing verification are a part of the ready ones. The unanalyzable flag is tested
        // on its own, so the ready and unanalyzable counts need not add up to the total.
        if (song->isAnalysed()) {
            ++counts.ready;
            if (!(song->flags & SongFlag::kConfirmed))
                ++counts.needsVerification;
        }
        if (song->flags & SongFlag::kUnanalyzable)
            ++counts.unanalyzable;
    }
    return counts;
}

LibraryCounts countSongs(const MusicClient& client)
{
    const Library* library = client.mainLibrary();
    return library ? countSongs(*library) : LibraryCounts{};
}

AboutAddresses aboutAddresses(const SettingsStore& settings)
{
    return {utf8ToWide(settings.value(kSupportAddressKey, "")),
            utf8ToWide(settings.value(kWebSiteKey, ""))};
}

std::vector<std::u16string> aboutMeasuredTexts(const AboutAddresses& addresses)
{
    const auto line = [](const LocalizedText& text, const std::u16string& address) {
        // An unset address leaves an empty string in its place, which keeps the count lines at
        // indexes 4 to 6 where aboutLines expects them.
        return address.empty() ? std::u16string() : formatLocalized(text, address);
    };
    return {firstLine(),
            formatLocalized(noticeText, u"2004"),
            line(feedbackText, addresses.feedback),
            line(webText, addresses.web),
            totalText.text(),
            readyText.text(),
            unanalyzableText.text()};
}

std::vector<std::u16string> aboutLines(const LibraryCounts& counts, const AboutAddresses& addresses)
{
    std::vector<std::u16string> lines = aboutMeasuredTexts(addresses);
    lines[4] += formatInteger(counts.total);
    lines[5] += formatInteger(counts.ready);
    // One song has its own wording, and with none the line ends after the number of ready songs.
    if (counts.needsVerification == 1)
        lines[5] += oneNeedsVerificationText.text();
    else if (counts.needsVerification > 1)
        lines[5] += formatLocalized(needVerificationText, formatInteger(counts.needsVerification));
    lines[6] += formatInteger(counts.unanalyzable);
    return lines;
}

AboutDialog::AboutDialog(Skin& skin) : SkinnedFrame<QDialog>(skin, false, false)
{
    setWindowTitle("About");
    setWindowModality(Qt::ApplicationModal);
    buttons().setAction(AboutButton, [this] { close(); });
}

int AboutDialog::show(QWidget* owner, const LibraryCounts& counts, const AboutAddresses& addresses)
{
    const int margin = skin().settings().margin;
    // The size comes from the labels without their counts, so it does not change as the library
    // grows.
    size_ = aboutSize(FontMeasure(skin().guiFont), aboutMeasuredTexts(addresses), margin);
    lines_ = aboutLines(counts, addresses);
    buttons().buttonOwners.aboutBox = size_;
    buttons().place(AboutButton, this, true);
    const QPoint at = centredPosition(owner, size_.width, size_.height);
    setGeometry(at.x(), at.y(), size_.width, size_.height);
    if (CustomButton* button = buttons().button(AboutButton))
        button->setFocus(Qt::OtherFocusReason);
    return exec();
}

// Hides QWidget::close(), which is not virtual: a call through a QWidget pointer would run Qt's
// version instead of this one.
void AboutDialog::close()
{
    done(aboutResult(AboutEnd::Ok));
}

void AboutDialog::closeBoxClicked()
{
    done(aboutResult(AboutEnd::CloseBox));
}

// QDialog calls this for Esc and also when the window receives a close event, so both end with the
// Escape result.
void AboutDialog::reject()
{
    done(aboutResult(AboutEnd::Escape));
}

void AboutDialog::paintContents(QPainter& painter)
{
    // The local name hides the method of the same name from here on, its own initializer included,
    // hence "this->".
    const Skin& skin = this->skin();
    paintLines(painter, skin, lines_,
               aboutLineRects(size_.width, skin.settings().margin,
                              FontMeasure(skin.guiFont).fontHeight(), lines_.size()),
               1);
}

} // namespace sonavix
