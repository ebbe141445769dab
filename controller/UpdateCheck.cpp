/*
 * Asks whether a newer program is available on a worker thread and offers the download on the UI
 * thread. A start sets the running flag and launches the worker, which calls the checker and posts
 * the answer to the controller's queue; handling that answer sets the next check date and clears
 * the flag. A cancel flag and a weak token keep an answer from reaching a destroyed object. The
 * free functions at the end find the check through an atomic pointer in the program options, which
 * may be null.
 */
#include "controller/UpdateCheck.h"

#include "controller/ClientDialogs.h"
#include "controller/ClientTexts.h"
#include "controller/CommandLine.h"
#include "controller/MusicClient.h"
#include "controller/PostedMessageQueue.h"
#include "controller/Preferences.h"
#include "library/core/ApplicationLog.h"
#include "library/text/LocalizedText.h"
#include "players/OtherPrograms.h"
#include "server/MusicSources.h"
#include "server/ServerClient.h"

#include <ctime>

namespace sonavix {

namespace {

const LocalizedText downloadText(40404);
const LocalizedText updatesAvailableText(40406);
const LocalizedText noUpdatesText(40407);

constexpr int64_t kSecondsPerDay = 86400;

bool startsWithNoCase(std::u16string_view text, std::u16string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        const char16_t c = text[i];
        if ((c >= u'A' && c <= u'Z' ? c - u'A' + u'a' : c) != prefix[i])
            return false;
    }
    return true;
}

} // namespace

bool isUpdatePageAddress(std::u16string_view address)
{
    size_t hostStart = 0;
    if (startsWithNoCase(address, u"http://"))
        hostStart = 7;
    else if (startsWithNoCase(address, u"https://"))
        hostStart = 8;
    else
        return false;
    if (address.size() == hostStart || address[hostStart] == u'/')
        return false;
    for (const char16_t c : address)
        if (c <= u' ' || c == 0x7F)
            return false;
    return true;
}

UpdateCheck::UpdateCheck(MusicClient& client, Checker checker, Clock clock)
    : client_(client),
      checker_(checker ? std::move(checker)
                       : Checker([&client](std::u16string& page, std::u16string& description) {
                             return checkForUpdates(client.serverClient(), page, description);
                         })),
      clock_(clock ? std::move(clock)
                   : Clock([] { return static_cast<int64_t>(std::time(nullptr)); })),
      self_(std::make_shared<UpdateCheck*>(this))
{
}

// Raises the cancel flag first, so that a worker whose question returns later posts nothing, and
// joins because the worker uses members of this object. A joinable std::thread that is destroyed
// would end the program.
UpdateCheck::~UpdateCheck()
{
    cancel_.store(true);
    self_.reset();
    if (thread_.joinable())
        thread_.join();
    // Clears the options' pointer only while it still names this object, so a check installed
    // since then stays. The local copy is needed because a failed exchange writes the value it
    // found into it.
    UpdateCheck* self = this;
    client_.options().updateCheck.compare_exchange_strong(self, nullptr);
}

bool UpdateCheck::isDue() const
{
    return clock_() > client_.preferencesFile().preferences().nextUpdateCheck;
}

void UpdateCheck::startUpdateCheck(bool quiet)
{
    // Test and store are separate steps, which suffices because starts come from the UI thread
    // alone.
    if (running_.load())
        return;
    running_.store(true);
    // The thread of the check before has posted its answer and ends at once.
    if (thread_.joinable())
        thread_.join();
    // Assigning to a thread that is still joinable would end the program, hence the join before
    // it.
    thread_ = std::thread([this, quiet] { doCheckForUpdates(quiet); });
}

// A checker that throws leaves available false, so a failed question is answered like one that
// found no update and the running flag is still cleared by the posted answer.
void UpdateCheck::doCheckForUpdates(bool quiet)
{
    std::u16string page;
    std::u16string description;
    bool available = false;
    try {
        available = checker_(page, description);
    } catch (...) {
        logTrappedException(u"doCheckForUpdates");
    }
    if (cancel_.load())
        return;
    std::weak_ptr<UpdateCheck*> token = self_;
    client_.queue().post(
        [token, page = std::move(page), description = std::move(description), available, quiet] {
            if (const std::shared_ptr<UpdateCheck*> self = token.lock())
                (*self)->showUpdates(page, description, available, quiet);
        });
}

void UpdateCheck::showUpdates(const std::u16string& page, const std::u16string& description,
                              bool available, bool quiet)
{
    if (available) {
        if (!(messageShowing && messageShowing())) {
            ClientDialogs* dialogs = client_.dialogs();
            // Only choice 1 leads to the page; having no dialogs counts as 0, a refusal.
            const int choice =
                dialogs ? dialogs->showLongMessage(updatesAvailableText.text(), description,
                                                   downloadText.text(), texts::cancel.text(), false)
                        : 0;
            if (choice == 1 && isUpdatePageAddress(page)) {
                if (openPage)
                    openPage(page);
                else
                    execute(page, u".html", PlayerChoice{});
            }
        }
    } else if (!quiet && !(progressShowing && progressShowing())) {
        client_.showMessage(noUpdatesText.text());
    }
    // At time 1000000 the next check becomes 1086400, and isDue turns true one second after that.
    // The running flag is cleared last, so no second check can start while the messages above are
    // open.
    client_.preferencesFile().preferences().nextUpdateCheck = clock_() + kSecondsPerDay;
    running_.store(false);
}

void setProgramUpdateCheck(ProgramOptions& options, UpdateCheck* check)
{
    options.updateCheck.store(check);
}

UpdateCheck* programUpdateCheck(const ProgramOptions& options)
{
    return options.updateCheck.load();
}

void startUpdateCheck(const ProgramOptions& options, bool quiet)
{
    if (UpdateCheck* check = programUpdateCheck(options))
        check->startUpdateCheck(quiet);
}

bool updateCheckRunning(const ProgramOptions& options)
{
    UpdateCheck* check = programUpdateCheck(options);
    return check && check->running();
}

} // namespace sonavix
