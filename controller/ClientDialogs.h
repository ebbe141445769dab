#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sonavix {

class Album;
class Artist;
class Song;

// What the search panel searches and lists; Last (only for opening it) the kind it had last.
enum class SearchKind { Last = -1, Artists = 0, Albums = 1, Songs = 2 };

// What the search panel lists, and the record the list was made for (an artist whose albums,
// or an album whose songs, are shown), if any.
struct SearchResults {
    SearchKind kind = SearchKind::Songs;
    std::vector<Artist*> artists;
    std::vector<Album*> albums;
    std::vector<Song*> songs;
    Artist* contextArtist = nullptr;
    Album* contextAlbum = nullptr;
};

// The answers of askQuestion.
inline constexpr int kAnswerYes = 1;
inline constexpr int kAnswerNo = -1;
inline constexpr int kAnswerCancel = 0;

// The modal questions, messages and choosers of the main window, and the controller's side of
// the search panel. Calls come on the UI thread only (workers post them). Texts hold line
// feeds between their lines.
class ClientDialogs {
public:
    virtual ~ClientDialogs() = default;

    // A modal message with one OK button. With a check-box text, a box under the text is bound
    // to *flag, which always holds the negation of the box (ticked while the flag is false).
    virtual void showMessage(std::u16string_view text, std::u16string_view checkText = {},
                             bool* flag = nullptr) = 0;
    // A long message: a heading and a rich text, one or two buttons (an empty second caption:
    // one button); 1 for the first button, -1 for the second, 0 for the close box or Esc.
    virtual int showLongMessage(std::u16string_view heading, std::u16string_view richText,
                                std::u16string_view firstCaption, std::u16string_view secondCaption,
                                bool topmost) = 0;
    // Yes / No; true for Yes.
    virtual bool askYesNo(std::u16string_view question) = 0;
    // Yes / No with a check box bound to *flag as in showMessage.
    virtual bool askYesNoWithCheck(std::u16string_view question, std::u16string_view checkText,
                                   bool& flag) = 0;
    // Yes / No / Cancel: kAnswerYes, kAnswerNo or kAnswerCancel (also the close box or Esc).
    virtual int askQuestion(std::u16string_view question) = 0;
    // A file to open (or to save to, with save), a folder, or a name typed by the user; none
    // when cancelled. filter: the file patterns offered, such as "*.m3u".
    virtual std::optional<std::u16string> chooseFile(std::u16string_view title,
                                                     std::u16string_view filter, bool save) = 0;
    virtual std::optional<std::u16string> chooseFolder(std::u16string_view title) = 0;
    virtual std::optional<std::u16string>
    askName(std::u16string_view title, std::u16string_view prompt, std::u16string_view initial) = 0;
    // The modal options dialog; true when the user applied it.
    virtual bool showOptions() = 0;

    // The search panel.
    virtual void showSearchResults(const SearchResults& results) = 0;
    // A record the library is removing leaves the results (and resets the panel when it was
    // the context record). Called on the thread that changes the library, before the record
    // is deleted, maybe under the analysis lock: it must never wait for the UI thread.
    virtual void removeSearchResult(const Song* song) = 0;
    virtual void removeSearchResult(const Album* album) = 0;
    virtual void removeSearchResult(const Artist* artist) = 0;
    virtual std::u16string searchText() const = 0;
    virtual SearchKind searchKind() const = 0;
    // "Restrict search to selected genres".
    virtual bool restrictSearchToGenres() const = 0;
    // The results the user selected in the panel, with the kind of the shown results.
    virtual SearchResults selectedSearchResults() const { return {}; }

    // ---- the chooser ----
    // One text of the list, the current one preselected (an exact match); none when
    // cancelled or when nothing was chosen.
    virtual std::optional<std::u16string> chooseFromList(std::u16string_view prompt,
                                                         const std::vector<std::u16string>& items,
                                                         std::u16string_view current);
};

// Dialogs without a screen, for tests and developer tools. Every call is written down (and
// handed to onCall); the answers come from scripts filled in advance: a question (a long
// message with two buttons among them), or the check
// box of a message that has one, takes the next entry of answers; a chooser or name entry the
// next entry of texts. Without a scripted answer a question is answered No, a three-way
// question Cancel, a chooser or name entry is cancelled and a check box is left as it is.
class HeadlessClientDialogs : public ClientDialogs {
public:
    struct Answer {
        bool yes = false;
        // Set: the state the check box is left in (true ticked).
        std::optional<bool> checked;
        // For askQuestion: the code to give.
        std::optional<int> code;
    };
    struct Call {
        std::string operation; // "message", "question", "choose-file", ...
        std::u16string text;
        int answer = 0;
    };

    std::deque<Answer> answers;
    std::deque<std::optional<std::u16string>> texts;
    std::vector<Call> calls;
    std::function<void(const Call&)> onCall;
    SearchResults shownResults;
    int removedResults = 0;
    std::u16string search;
    SearchKind kind = SearchKind::Songs;
    bool restrictToGenres = false;
    // What the panel's selection holds (selectedSearchResults).
    SearchResults selectedResults;
    bool optionsApplied = false;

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
    SearchResults selectedSearchResults() const override { return selectedResults; }
    // Guards shownResults and removedResults against the removal hooks of other threads.
    mutable std::mutex resultsMutex;
    std::optional<std::u16string> chooseFromList(std::u16string_view prompt,
                                                 const std::vector<std::u16string>& items,
                                                 std::u16string_view current) override;

private:
    std::optional<Answer> nextAnswer();
    void record(Call call);
    std::optional<std::u16string> nextText(std::string operation, std::u16string_view title);
};

} // namespace sonavix
