/*
 * Routes a file, playlist or page to a program that opens it, through a chain of fallbacks.
 * openWithPlayer cuts the extension off the name and calls execute, which tries the page route,
 * the automation link, the chosen installed program and at last xdg-open. xdg-open and
 * runCommandLine both start their program through startChild, which takes an argument vector, so
 * no shell parses the names. Children left running move to OpenerReaper, whose counter is shared
 * with its detached waiting threads.
 */
#include "players/OtherPrograms.h"

#include "library/core/ApplicationLog.h"
#include "platform/ChildProcess.h"
#include "platform/DataFolder.h"
#include "platform/FileManagerBus.h"
#include "platform/Text.h"
#include "players/DesktopPlayers.h"
#include "players/PlayerAutomation.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace sonavix {

namespace {

// Folds only A to Z and ignores the locale, which is enough for the ASCII extensions and schemes
// compared here.
char16_t lowerAscii(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// The sizes must be compared first: this form of std::equal reads as many characters from b as a
// has.
bool equalsCaseBlind(std::u16string_view a, std::u16string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char16_t x, char16_t y) { return lowerAscii(x) == lowerAscii(y); });
}

bool startsCaseBlind(std::u16string_view text, std::u16string_view prefix)
{
    return text.size() >= prefix.size() && equalsCaseBlind(text.substr(0, prefix.size()), prefix);
}

bool hasControlCharacter(std::u16string_view text)
{
    // Covers 0x00 to 0x1F, 0x7F and 0x80 to 0x9F; the no-break space 0xA0 passes.
    return std::any_of(text.begin(), text.end(),
                       [](char16_t c) { return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0); });
}

// The automated player's route; false when it is not available or fails, so the caller
// falls back to the association.
bool tryAutomationRoute(std::u16string_view file, std::u16string_view extension,
                        const PlayerChoice& choice)
{
    if (choice.playerIndex != kAutomatedPlayerSlot || !choice.automationRoute || !choice.automation)
        return false;
    if (!equalsCaseBlind(extension, u".mp3") && !equalsCaseBlind(extension, u".m3u"))
        return false;
    // addFile connects when needed, and the connection is dropped afterwards whether or not the
    // song was added, so the next song connects anew.
    const bool added = choice.automation->addFile(std::u16string(file), choice.automationAppend);
    choice.automation->release();
    return added;
}

} // namespace

const std::array<PlayerSlot, kPlayerSlotCount>& playerSlots()
{
    // The position in this array is the slot number. kAutomatedPlayerSlot (0) and kSlimServerSlot
    // (10) index into it, so a new entry must not shift the others. Slot 10 has no extensions,
    // which makes playerTakesExtension false for it whatever is asked.
    static const std::array<PlayerSlot, kPlayerSlotCount> slots{{
        {u"iTunes", {u".mp3", u".m3u"}},
        {u"Media Jukebox", {u".mp3", u".m3u", u".asf", u".wma", u".ogg"}},
        {u"Jukebox", {u".mp3", u".m3u", u".wma", u".wav"}},
        {u"RealPlayer", {u".mp3", u".m3u"}},
        {u"Sonique", {u".mp3", u".m3u", u".ogg", u".wma", u".wav"}},
        {u"Winamp", {u".mp3", u".m3u", u".ogg", u".flac", u".fla", u".asf", u".wma"}},
        {u"Windows Media Player", {u".mp3", u".m3u", u".asf", u".wma"}},
        {u"Morpheus", {u".mp3", u".m3u", u".asf", u".wma"}},
        {u"foobar2000", {u".mp3", u".m3u", u".ogg", u".wma", u".wav"}},
        {u"dBpowerAMP", {u".mp3", u".ogg", u".wav", u".m3u"}},
        {u"SlimServer", {}},
        {u"QCD", {u".mp3", u".m3u", u".ogg", u".wma", u".wav"}},
    }};
    return slots;
}

bool playerTakesExtension(int slot, std::u16string_view extension)
{
    // Has to come before the cast: -1, the value for no player, would turn into a huge index.
    if (slot < 0 || slot >= kPlayerSlotCount)
        return false;
    const auto& extensions = playerSlots()[static_cast<size_t>(slot)].extensions;
    return std::any_of(extensions.begin(), extensions.end(),
                       [&](std::u16string_view e) { return equalsCaseBlind(e, extension); });
}

bool isOpenablePage(std::u16string_view address)
{
    if (address.empty() || hasControlCharacter(address))
        return false;
    return address.front() == u'/' || startsCaseBlind(address, u"file:") ||
           startsCaseBlind(address, u"http:") || startsCaseBlind(address, u"https:");
}

bool openPage(std::u16string_view address)
{
    return isOpenablePage(address) && openWithDesktop(wideToUtf8(address));
}

bool execute(std::u16string_view file, std::u16string_view extension, const PlayerChoice& choice)
{
    // Exceptions, such as a failed allocation while converting the name, are logged and reported
    // as false, like any other failure.
    try {
        // Pages are settled first and return even when refused, so an ".html" name never goes on
        // to the player routes.
        if (equalsCaseBlind(extension, u".htm") || equalsCaseBlind(extension, u".html"))
            return openPage(file);
        // A leading '-' would be taken for an option of the opener.
        if (file.empty() || file.front() == u'-')
            return false;
        if (tryAutomationRoute(file, extension, choice))
            return true;
        if (choice.desktopPlayer && file.front() == u'/')
            return startDesktopPlayer(*choice.desktopPlayer, wideToUtf8(file));
        return openWithDesktop(wideToUtf8(file));
    } catch (...) {
        logTrappedException(u"execute");
        return false;
    }
}

bool openWithPlayer(std::u16string_view file, const PlayerChoice& choice)
{
    const size_t slash = file.rfind(u'/');
    // The dot is looked for in the last path part only. "/music/v1.2/song" therefore has no
    // extension, although its folder holds a dot, and "/a/list.old.m3u" gives ".m3u".
    const std::u16string_view name =
        slash == std::u16string_view::npos ? file : file.substr(slash + 1);
    const size_t dot = name.rfind(u'.');
    if (dot == std::u16string_view::npos)
        return false;
    return execute(file, name.substr(dot), choice);
}

std::string findOnPath(std::string_view name)
{
    if (name.empty() || name.find('/') != std::string_view::npos)
        return {};
    const char* path = std::getenv("PATH");
    // The default applies only when PATH is unset. A PATH that is set but empty yields one empty
    // entry, which is skipped, and so no result.
    std::string_view folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        const size_t colon = folders.find(':');
        std::string folder(folders.substr(0, colon));
        // An empty entry means the current folder, which we never search.
        if (!folder.empty() && folder.front() == '/') {
            const std::string candidate = folder + "/" + std::string(name);
            struct stat info {};
            // stat follows symbolic links, so a link to a program counts. The regular-file test is
            // needed because folders usually pass X_OK too.
            if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
                ::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        if (colon == std::string_view::npos)
            return {};
        folders.remove_prefix(colon + 1);
    }
}

namespace {

// Starts argv (argv[0] a name on PATH or a path); none when it cannot start.
std::unique_ptr<ChildProcess> startChild(std::vector<std::string> argv)
{
    if (argv.empty() || argv[0].empty())
        return nullptr;
    if (argv[0].find('/') == std::string::npos) {
        // argv is taken by value so that the bare name can be replaced by the full path found.
        argv[0] = findOnPath(argv[0]);
        if (argv[0].empty())
            return nullptr;
    }
    auto child = std::make_unique<ChildProcess>();
    if (!child->start(argv))
        return nullptr;
    return child;
}

} // namespace

bool openWithDesktop(std::string_view target)
{
    auto child = startChild({"xdg-open", std::string(target)});
    if (!child)
        return false;
    // Blocks the calling thread for up to kOpenerWait, 2 seconds, when the opener does not end
    // sooner.
    if (child->waitUntil(std::chrono::steady_clock::now() + kOpenerWait))
        return child->exited() && child->exitStatus() == 0;
    // Still busy showing the file: that is success, and it may take as long as it likes.
    OpenerReaper::instance().adopt(std::move(child));
    return true;
}

bool showInFileManager(std::u16string_view file)
{
    // An absolute path names its folder; nothing else reaches the opener, which takes the
    // folder as one argument.
    if (file.empty() || file.front() != u'/')
        return false;
    if (showItemsInFileManager({fileAddress(wideToUtf8(file))}))
        return true;
    // A slash is sure to be found, as the path begins with one. "/a/b.mp3" gives "/a", while
    // "/b.mp3" has its slash at 0 and keeps that one character, since cutting there would leave an
    // empty folder.
    const size_t slash = file.rfind(u'/');
    const std::u16string_view folder = slash == 0 ? file.substr(0, 1) : file.substr(0, slash);
    return openWithDesktop(wideToUtf8(folder));
}

bool runCommandLine(const std::vector<std::string>& argv)
{
    auto child = startChild(argv);
    if (!child)
        return false;
    // From here on the result only says that the program started; its exit status is not looked
    // at.
    OpenerReaper::instance().adopt(std::move(child));
    return true;
}

// Held through a shared_ptr, so a detached thread can still lock and count down after the static
// reaper is destroyed at program exit.
struct OpenerReaper::State {
    mutable std::mutex mutex;
    mutable std::condition_variable idle;
    size_t running = 0;
};

OpenerReaper::OpenerReaper() : state_(std::make_shared<State>()) {}

OpenerReaper& OpenerReaper::instance()
{
    static OpenerReaper reaper;
    return reaper;
}

void OpenerReaper::adopt(std::unique_ptr<ChildProcess> child)
{
    if (!child)
        return;
    // Shared ownership keeps the child reachable in the catch block below. A unique_ptr moved into
    // the thread's function would be lost with it if the thread could not be made.
    std::shared_ptr<ChildProcess> waited(std::move(child));
    {
        std::lock_guard lock(state_->mutex);
        // Counted before the thread exists, so that waitUntilIdle called right after adopt sees
        // this child and the countdown cannot come before the count.
        ++state_->running;
    }
    // Captures a copy of state_ and not this, so the waiting thread does not depend on the
    // reaper's lifetime.
    auto finished = [state = state_] {
        std::lock_guard lock(state->mutex);
        --state->running;
        state->idle.notify_all();
    };
    try {
        std::thread([waited, finished] {
            try {
                waited->wait();
                finished();
            } catch (...) {
                logTrappedException(u"OpenerReaper");
            }
        }).detach();
    } catch (...) {
        // No thread to be had: wait here rather than let the child be killed.
        waited->wait();
        finished();
    }
}

size_t OpenerReaper::pending() const
{
    std::lock_guard lock(state_->mutex);
    return state_->running;
}

bool OpenerReaper::waitUntilIdle(std::chrono::steady_clock::time_point deadline) const
{
    std::unique_lock lock(state_->mutex);
    // The condition is checked under the lock before any waiting, so an idle reaper answers true
    // at once even if the deadline has passed, and spurious wake-ups do not end the wait.
    return state_->idle.wait_until(lock, deadline, [&] { return state_->running == 0; });
}

std::u16string playerPlaylistPath()
{
    // A private folder: a fixed name in a shared one could be planted by another user.
    const std::string folder = privateWorkFolder();
    // Without this test an empty folder would give "/kqz1.m3u", a file in the root folder.
    return folder.empty() ? std::u16string() : utf8ToWide(folder + "/kqz1.m3u");
}

} // namespace sonavix
