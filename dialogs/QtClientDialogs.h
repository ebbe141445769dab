#pragma once

#include "controller/ClientDialogs.h"
#include "skin/rules/ButtonLayout.h"
#include "skin/rules/FrameGeometry.h"

#include <QPointer>
#include <QWidget>
#include <functional>

namespace sonavix {

class MessageDialog;
class MusicClient;
class PostedMessageQueue;
class ProgressWindow;

// Messages posted to the queue are drained on the user-interface thread by Qt's event loop
// (every post asks for one drain there), also while a modal dialog runs.
void drainOnQtEventLoop(PostedMessageQueue& queue);

// The search panel's side of the controller's dialogs, answered by the panel's window.
class SearchPanelSide {
public:
    virtual ~SearchPanelSide() = default;
    virtual void showSearchResults(const SearchResults& results) = 0;
    // Callable from any thread; never waits for the user-interface thread.
    virtual void removeSearchResult(const Song* song) = 0;
    virtual void removeSearchResult(const Album* album) = 0;
    virtual void removeSearchResult(const Artist* artist) = 0;
    virtual std::u16string searchText() const = 0;
    virtual SearchKind searchKind() const = 0;
    virtual bool restrictSearchToGenres() const = 0;
    virtual SearchResults selectedSearchResults() const = 0;
    // The main window's side: its menus and keys open the panel on a kind, and the panel's
    // choices follow its genre and album panes.
    virtual void openPanel(SearchKind kind, bool clearText) = 0;
    virtual void setGenreChoiceVisible(bool shown) = 0;
    virtual void setAlbumChoiceVisible(bool shown) = 0;
};

// The dialog windows the controller's questions reach, installed at start-up
// (installDialogWindows).
struct DialogWindows {
    // The chooser: one text from the list; none when cancelled or nothing was chosen.
    std::function<std::optional<std::u16string>(QWidget* owner, std::u16string_view prompt,
                                                const std::vector<std::u16string>& items,
                                                std::u16string_view current)>
        chooseFromList;
    // The message list: a line typed under the message's lines; none when cancelled.
    std::function<std::optional<std::u16string>(QWidget* owner, std::u16string_view prompt,
                                                const std::vector<std::u16string>& lines)>
        enterName;
    SearchPanelSide* searchPanel = nullptr;
    // The controller the options dialog edits.
    MusicClient* client = nullptr;
    // The main window's layout, which the options change (the Crateful button).
    MainWindowLayout* mainWindowLayout = nullptr;
};

// The controller's questions and messages over the skinned dialogs, shown over the owner
// (the main window): messages through the progress window's message mode, long texts and
// questions through the message dialog, file and folder choosers as Qt's own (non-native)
// file dialogs. The chooser, the name entry and the search panel answer through the installed
// dialog windows; without them they answer "cancelled" and show nothing. The options dialog
// draws with the message dialog's skin.
class QtClientDialogs : public ClientDialogs {
public:
    DialogWindows windows;

    QtClientDialogs(QWidget* owner, ProgressWindow& progress, MessageDialog& messages)
        : owner_(owner), progress_(progress), messages_(messages)
    {
    }

    void showMessage(std::u16string_view text, std::u16string_view checkText = {},
                     bool* flag = nullptr) override;
    int showLongMessage(std::u16string_view heading, std::u16string_view richText,
                        std::u16string_view firstCaption, std::u16string_view secondCaption,
                        bool topmost) override;
    bool askYesNo(std::u16string_view question) override;
    bool askYesNoWithCheck(std::u16string_view question, std::u16string_view checkText,
                           bool& flag) override;
    int askQuestion(std::u16string_view question) override;
    std::optional<std::u16string> chooseFile(std::u16string_view title, std::u16string_view filter,
                                             bool save) override;
    std::optional<std::u16string> chooseFolder(std::u16string_view title) override;
    std::optional<std::u16string> askName(std::u16string_view title, std::u16string_view prompt,
                                          std::u16string_view initial) override;
    bool showOptions() override;
    void showSearchResults(const SearchResults& results) override;
    void removeSearchResult(const Song* song) override;
    void removeSearchResult(const Album* album) override;
    void removeSearchResult(const Artist* artist) override;
    std::u16string searchText() const override;
    SearchKind searchKind() const override;
    bool restrictSearchToGenres() const override;
    std::optional<std::u16string> chooseFromList(std::u16string_view prompt,
                                                 const std::vector<std::u16string>& items,
                                                 std::u16string_view current) override;
    SearchResults selectedSearchResults() const override;

private:
    int ask(std::u16string_view question, std::optional<std::u16string> checkText, bool* flag,
            bool third);
    void restoreOwner();

    QPointer<QWidget> owner_;
    ProgressWindow& progress_;
    MessageDialog& messages_;
};

// A text split at its line feeds (a carriage return before one is dropped).
std::vector<std::u16string> splitTextLines(std::u16string_view text);

} // namespace sonavix
