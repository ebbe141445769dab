#pragma once

#include "client/ClientDialogs.h"

#include <QPointer>
#include <QWidget>

namespace sonavix {

class PostedMessageQueue;
class ProgressWindow;

// Messages posted to the queue are drained on the user-interface thread by Qt's event loop
// (every post asks for one drain there), also while a modal dialog runs.
void drainOnQtEventLoop(PostedMessageQueue& queue);

// The controller's questions and messages over the skinned dialogs, shown over the owner
// (the main window): messages through the progress window's message mode, long texts and
// questions through the message dialog, file and folder choosers as Qt's own (non-native)
// file dialogs. The name entry, the options dialog and the search panel belong to the
// dialogs' own windows; until those are wired here they answer "cancelled" and show nothing.
class QtClientDialogs : public ClientDialogs {
public:
    QtClientDialogs(QWidget* owner, ProgressWindow& progress) : owner_(owner), progress_(progress)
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
    int searchKind() const override;
    bool restrictSearchToGenres() const override;

private:
    int ask(std::u16string_view question, std::optional<std::u16string> checkText, bool* flag,
            bool third);
    void restoreOwner();

    QPointer<QWidget> owner_;
    ProgressWindow& progress_;
};

// A text split at its line feeds (a carriage return before one is dropped).
std::vector<std::u16string> splitTextLines(std::u16string_view text);

} // namespace sonavix
