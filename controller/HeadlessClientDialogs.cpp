/*
 * Answers the controller's dialogs from scripted queues and records what was asked. Questions draw
 * on answers through nextAnswer; the choosers and the name prompt draw on texts through nextText.
 * Both queues are used up from the front, independently of each other, and record then notes the
 * outcome and runs onCall. Search results follow no script: they are stored under resultsMutex and
 * shrink as their records are removed.
 */
#include "controller/ClientDialogs.h"

#include <algorithm>
#include <utility>

namespace sonavix {

// None once the script has run out. The callers decide what that means: askQuestion cancels,
// showMessage leaves the flag alone, and the yes/no questions use a default Answer.
std::optional<HeadlessClientDialogs::Answer> HeadlessClientDialogs::nextAnswer()
{
    if (answers.empty())
        return std::nullopt;
    Answer answer = answers.front();
    answers.pop_front();
    return answer;
}

void HeadlessClientDialogs::record(Call call)
{
    // Stored before onCall runs, so the callback finds its own call last in the list.
    calls.push_back(std::move(call));
    if (onCall)
        onCall(calls.back());
}

// One queue serves files, folders, names and list choices, so a script must give its texts in the
// order of all those calls together. An empty queue gives none, recorded as 0.
std::optional<std::u16string> HeadlessClientDialogs::nextText(std::string operation,
                                                              std::u16string_view title)
{
    std::optional<std::u16string> text;
    if (!texts.empty()) {
        text = std::move(texts.front());
        texts.pop_front();
    }
    record({std::move(operation), std::u16string(title), text ? 1 : 0});
    return text;
}

void HeadlessClientDialogs::showMessage(std::u16string_view text, std::u16string_view checkText,
                                        bool* flag)
{
    int state = 0;
    // Only a message with both a check text and a flag uses up an answer. Ticking the box sets the
    // flag to false and records 1; an answer without a box state leaves the flag as it was.
    if (!checkText.empty() && flag) {
        if (const std::optional<Answer> answer = nextAnswer(); answer && answer->checked)
            *flag = !*answer->checked; // the flag holds the negation of the box
        state = *flag ? 0 : 1;
    }
    record({"message", std::u16string(text), state});
}

int HeadlessClientDialogs::showLongMessage(std::u16string_view heading,
                                           std::u16string_view richText, std::u16string_view,
                                           std::u16string_view secondCaption, bool)
{
    const std::u16string text = std::u16string(heading) + std::u16string(richText);
    // A single button leaves no choice, so no answer is taken from the script.
    if (secondCaption.empty()) {
        record({"long-message", text, 1});
        return 1;
    }
    // With two buttons it is a question: the first button only when the script says yes.
    const Answer answer = nextAnswer().value_or(Answer{});
    const int code = answer.yes ? 1 : -1;
    record({"question", text, code});
    return code;
}

bool HeadlessClientDialogs::askYesNo(std::u16string_view question)
{
    const Answer answer = nextAnswer().value_or(Answer{});
    record({"question", std::u16string(question), answer.yes ? kAnswerYes : kAnswerNo});
    return answer.yes;
}

bool HeadlessClientDialogs::askYesNoWithCheck(std::u16string_view question, std::u16string_view,
                                              bool& flag)
{
    const Answer answer = nextAnswer().value_or(Answer{});
    // The box is taken over even when the answer is no; the recorded code tells only yes or no.
    if (answer.checked)
        flag = !*answer.checked;
    record({"question", std::u16string(question), answer.yes ? kAnswerYes : kAnswerNo});
    return answer.yes;
}

int HeadlessClientDialogs::askQuestion(std::u16string_view question)
{
    const std::optional<Answer> answer = nextAnswer();
    int code = kAnswerCancel;
    // An explicit code wins over yes or no; without an answer the cancel code stays.
    if (answer)
        code = answer->code ? *answer->code : (answer->yes ? kAnswerYes : kAnswerNo);
    record({"question", std::u16string(question), code});
    return code;
}

std::optional<std::u16string> HeadlessClientDialogs::chooseFile(std::u16string_view title,
                                                                std::u16string_view, bool save)
{
    return nextText(save ? "save-file" : "choose-file", title);
}

std::optional<std::u16string> HeadlessClientDialogs::chooseFolder(std::u16string_view title)
{
    return nextText("choose-folder", title);
}

std::optional<std::u16string>
HeadlessClientDialogs::askName(std::u16string_view title, std::u16string_view, std::u16string_view)
{
    return nextText("ask-name", title);
}

bool HeadlessClientDialogs::showOptions()
{
    record({"options", {}, optionsApplied ? 1 : 0});
    return optionsApplied;
}

void HeadlessClientDialogs::showSearchResults(const SearchResults& results)
{
    {
        // The lock ends before record, so onCall does not run under it.
        std::lock_guard lock(resultsMutex);
        shownResults = results;
    }
    record({"search-results", {}, static_cast<int>(results.kind)});
}

namespace {

// Removes every copy of the address without looking into the record, and returns how many went: a
// list of 5 holding it twice shrinks to 3 and gives 2.
template <class T> int eraseRecord(std::vector<T*>& list, const T* record)
{
    const auto before = list.size();
    list.erase(std::remove(list.begin(), list.end(), record), list.end());
    return static_cast<int>(before - list.size());
}

} // namespace

void HeadlessClientDialogs::removeSearchResult(const Song* song)
{
    std::lock_guard lock(resultsMutex);
    removedResults += eraseRecord(shownResults.songs, song);
}

void HeadlessClientDialogs::removeSearchResult(const Album* album)
{
    std::lock_guard lock(resultsMutex);
    removedResults += eraseRecord(shownResults.albums, album);
    // Results whose context is this album are cleared as a whole; removedResults does not count
    // what this reset clears.
    if (shownResults.contextAlbum == album)
        shownResults = {};
}

void HeadlessClientDialogs::removeSearchResult(const Artist* artist)
{
    std::lock_guard lock(resultsMutex);
    removedResults += eraseRecord(shownResults.artists, artist);
    if (shownResults.contextArtist == artist)
        shownResults = {};
}

std::u16string HeadlessClientDialogs::searchText() const
{
    return search;
}

SearchKind HeadlessClientDialogs::searchKind() const
{
    return kind;
}

bool HeadlessClientDialogs::restrictSearchToGenres() const
{
    return restrictToGenres;
}

// ---- the chooser ----

std::optional<std::u16string> ClientDialogs::chooseFromList(std::u16string_view,
                                                            const std::vector<std::u16string>&,
                                                            std::u16string_view)
{
    return std::nullopt;
}

std::optional<std::u16string>
HeadlessClientDialogs::chooseFromList(std::u16string_view prompt,
                                      const std::vector<std::u16string>&, std::u16string_view)
{
    // The entries are not consulted, so the scripted text need not be one of them.
    return nextText("choose-list", prompt);
}

} // namespace sonavix
