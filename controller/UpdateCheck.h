#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace sonavix {

class MusicClient;
struct ProgramOptions;

// Whether an address may be handed to the browser as an update page: "http://" or
// "https://" (scheme in any case) and a host, no blank or control character. The address
// comes from the server over an unauthenticated connection, so nothing else is opened.
bool isUpdatePageAddress(std::u16string_view address);

// The software-update check: at most one at a time, the question on a thread of its own, the
// answer handled on the UI thread through the controller's posted-message queue. The next
// automatic check is kept in the controller's preferences.
class UpdateCheck {
public:
    // Asks whether updates are available; fills the update page (the newest version text)
    // and the description (the release notes).
    using Checker = std::function<bool(std::u16string& page, std::u16string& description)>;
    using Clock = std::function<int64_t()>;

    // checker asks the server (the music server's update request when unset); clock gives
    // seconds since 1970 (the system's when unset).
    explicit UpdateCheck(MusicClient& client, Checker checker = {}, Clock clock = {});
    // Waits for a question under way (it is abandoned).
    ~UpdateCheck();
    UpdateCheck(const UpdateCheck&) = delete;
    UpdateCheck& operator=(const UpdateCheck&) = delete;

    // Starts a check unless one runs (UI thread). A quiet check shows nothing when there is
    // no update.
    void startUpdateCheck(bool quiet);
    // True from a start until its answer was handled; the Help menu's entry is grey then.
    bool running() const { return running_.load(); }
    // Whether the automatic check at start-up is due.
    bool isDue() const;
    // The answer on the UI thread: the offer (text 40406, "Download" and "Cancel") unless a
    // message dialog is showing, or text 40407 for a check that was asked for; the next
    // check one day later in every case.
    void showUpdates(const std::u16string& page, const std::u16string& description, bool available,
                     bool quiet);

    // Whether a message dialog is on screen (the offer is dropped then); unset: none is.
    std::function<bool()> messageShowing;
    // Whether the progress dialog is open (no "no updates" message then); unset: it is not.
    std::function<bool()> progressShowing;
    // Opens the update page in the browser; unset: the desktop's opener as an ".html" page.
    std::function<void(std::u16string_view page)> openPage;

private:
    void doCheckForUpdates(bool quiet);

    MusicClient& client_;
    Checker checker_;
    Clock clock_;
    std::atomic<bool> running_{false};
    std::atomic<bool> cancel_{false};
    std::thread thread_;
    // Answers posted after this object is gone find the token expired.
    std::shared_ptr<UpdateCheck*> self_;
};

// The program's check, kept in its options (installed by start-up; none in tools and most
// tests).
void setProgramUpdateCheck(ProgramOptions& options, UpdateCheck* check);
UpdateCheck* programUpdateCheck(const ProgramOptions& options);
// startUpdateCheck on the program's check; nothing without one.
void startUpdateCheck(const ProgramOptions& options, bool quiet);
// Whether the program's check runs (the Help menu's entry is grey).
bool updateCheckRunning(const ProgramOptions& options);

} // namespace sonavix
