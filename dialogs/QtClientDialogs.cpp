/*
 * Turns the controller's questions and messages into modal dialogs and search panel calls, and
 * hands the answers back as plain values. Yes/no and three-way questions meet in ask, file and
 * folder choices in runFileDialog, and the name entry, list chooser, options and search calls
 * depend on what has been installed in windows. That struct starts out empty, so calls made before
 * it is filled return a neutral answer instead of failing. Message and question texts are cut into
 * lines first, because the skinned dialogs take lists of lines.
 */
#include "dialogs/QtClientDialogs.h"

#include "controller/PostedMessageQueue.h"
#include "dialogs/OptionsDialog.h"
#include "skin/DialogParts.h"
#include "skin/MessageDialog.h"
#include "skin/ProgressWindow.h"

#include <QApplication>
#include <QFileDialog>

namespace sonavix {

namespace {

// The length is passed explicitly because a string view need not end in a null character.
QString qtext(std::u16string_view text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// Runs the prepared dialog modally; cancelling, an empty selection and an empty path all come back
// as nullopt, so callers have one case to test.
std::optional<std::u16string> runFileDialog(QFileDialog& dialog)
{
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QString chosen = dialog.selectedFiles().front();
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen.toStdU16String();
}

} // namespace

// The callback keeps a reference to the queue, and so does each drain it schedules, so the queue
// must outlive both.
void drainOnQtEventLoop(PostedMessageQueue& queue)
{
    // The queued connection makes the drain run later from the application's event loop, even when
    // the post comes from that same thread, so handlers do not run inside the post. Without an
    // application object no drain is scheduled.
    queue.setWakeCallback([&queue] {
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [&queue] { queue.drain(); }, Qt::QueuedConnection);
    });
}

std::vector<std::u16string> splitTextLines(std::u16string_view text)
{
    std::vector<std::u16string> lines;
    size_t start = 0;
    // For "a\r\nb\n" the feeds at 2 and 4 give "a" and "b"; start is then 5, the text's size,
    // where substr is still valid and yields a final empty line. Empty text therefore gives one
    // empty line, never an empty list.
    while (true) {
        const size_t end = text.find(u'\n', start);
        std::u16string_view line = text.substr(start, end == text.npos ? text.npos : end - start);
        if (!line.empty() && line.back() == u'\r')
            line.remove_suffix(1);
        lines.emplace_back(line);
        if (end == text.npos)
            return lines;
        start = end + 1;
    }
}

void QtClientDialogs::restoreOwner()
{
    if (owner_ && owner_->window()->isMinimized())
        owner_->window()->showNormal();
}

void QtClientDialogs::showMessage(std::u16string_view text, std::u16string_view checkText,
                                  bool* flag)
{
    // An empty check text becomes nullopt here, which is how the message window is told there is
    // no check box text.
    std::optional<std::u16string> check;
    if (!checkText.empty())
        check = std::u16string(checkText);
    // The lambda captures locals and the caller's views by reference, so it has to finish before
    // this method returns.
    onUiThread([&] {
        restoreOwner();
        return progress_.showMessage(splitTextLines(text), 1, 0, 0, check, flag);
    });
}

int QtClientDialogs::showLongMessage(std::u16string_view heading, std::u16string_view richText,
                                     std::u16string_view firstCaption,
                                     std::u16string_view secondCaption, bool topmost)
{
    return messages_.showText(owner_, std::u16string(heading), std::u16string(richText),
                              std::u16string(firstCaption), std::u16string(secondCaption), topmost);
}

// The caller's flag is passed on as a pointer, so it must stay alive until the answer is back.
int QtClientDialogs::ask(std::u16string_view question, std::optional<std::u16string> checkText,
                         bool* flag, bool third)
{
    MessageDialog::Lines form;
    form.lines = splitTextLines(question);
    form.format = 1;
    form.checkText = std::move(checkText);
    form.checkTarget = flag;
    form.thirdButton = third;
    return onUiThread([&] {
        restoreOwner();
        return messages_.showLines(owner_, form);
    });
}

bool QtClientDialogs::askYesNo(std::u16string_view question)
{
    // Any answer other than kAnswerYes counts as no.
    return ask(question, std::nullopt, nullptr, false) == kAnswerYes;
}

bool QtClientDialogs::askYesNoWithCheck(std::u16string_view question, std::u16string_view checkText,
                                        bool& flag)
{
    return ask(question, std::u16string(checkText), &flag, false) == kAnswerYes;
}

int QtClientDialogs::askQuestion(std::u16string_view question)
{
    // The raw answer is returned because the third button makes more than two outcomes possible.
    return ask(question, std::nullopt, nullptr, true);
}

std::optional<std::u16string> QtClientDialogs::chooseFile(std::u16string_view title,
                                                          std::u16string_view filter, bool save)
{
    QFileDialog dialog(owner_, qtext(title));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving accepts a name that does not exist yet, while opening requires an existing file.
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!filter.empty())
        dialog.setNameFilter(qtext(filter));
    return runFileDialog(dialog);
}

std::optional<std::u16string> QtClientDialogs::chooseFolder(std::u16string_view title)
{
    QFileDialog dialog(owner_, qtext(title));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    return runFileDialog(dialog);
}

std::optional<std::u16string>
QtClientDialogs::askName(std::u16string_view title, std::u16string_view prompt, std::u16string_view)
{
    if (!windows.enterName)
        return std::nullopt;
    std::optional<std::u16string> name;
    onUiThread([&] {
        restoreOwner();
        name = windows.enterName(owner_, prompt, splitTextLines(title));
        // The typed name leaves through the captured variable; the 0 only gives the lambda a
        // return value.
        return 0;
    });
    return name;
}

std::optional<std::u16string>
QtClientDialogs::chooseFromList(std::u16string_view prompt,
                                const std::vector<std::u16string>& items,
                                std::u16string_view current)
{
    if (!windows.chooseFromList)
        return std::nullopt;
    std::optional<std::u16string> choice;
    onUiThread([&] {
        restoreOwner();
        choice = windows.chooseFromList(owner_, prompt, items, current);
        return 0;
    });
    return choice;
}

bool QtClientDialogs::showOptions()
{
    // The client test comes first because the next line dereferences the pointer; without a client
    // the result is false, the same as a cancelled dialog.
    return windows.client &&
           showOptionsDialog(messages_.skin(), *windows.client, owner_, windows.mainWindowLayout);
}

void QtClientDialogs::showSearchResults(const SearchResults& results)
{
    if (windows.searchPanel)
        windows.searchPanel->showSearchResults(results);
}

void QtClientDialogs::removeSearchResult(const Song* song)
{
    // Called directly rather than through onUiThread, since the panel's contract lets removals
    // come from any thread without waiting.
    if (windows.searchPanel)
        windows.searchPanel->removeSearchResult(song);
}

void QtClientDialogs::removeSearchResult(const Album* album)
{
    if (windows.searchPanel)
        windows.searchPanel->removeSearchResult(album);
}

void QtClientDialogs::removeSearchResult(const Artist* artist)
{
    if (windows.searchPanel)
        windows.searchPanel->removeSearchResult(artist);
}

std::u16string QtClientDialogs::searchText() const
{
    return windows.searchPanel ? windows.searchPanel->searchText() : std::u16string();
}

SearchKind QtClientDialogs::searchKind() const
{
    // Without a panel the kind falls back to Songs, alongside an empty text, no genre restriction
    // and an empty selection from the neighbouring getters.
    return windows.searchPanel ? windows.searchPanel->searchKind() : SearchKind::Songs;
}

bool QtClientDialogs::restrictSearchToGenres() const
{
    return windows.searchPanel && windows.searchPanel->restrictSearchToGenres();
}

SearchResults QtClientDialogs::selectedSearchResults() const
{
    return windows.searchPanel ? windows.searchPanel->selectedSearchResults() : SearchResults();
}

} // namespace sonavix
