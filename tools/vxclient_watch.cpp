/*
 * Runs folder scans and timed folder watching from the command line, and prints each watch message
 * as a line of fields. runWatchCommand serves three words: settle installs a new watching object
 * with other settle times, while scan and watch attach the printing observer and keep the client's
 * message queue moving as they wait. The observer belongs to the watching object, so both attach
 * it on every run, which also covers an object that settle has just replaced.
 */
#include "tools/vxclient_watch.h"

#include "controller/CommandLine.h"
#include "controller/FolderWatchStartup.h"
#include "controller/FolderWatching.h"
#include "controller/MusicClient.h"
#include "controller/PostedMessageQueue.h"
#include "controller/WatchedFiles.h"
#include "library/Library.h"
#include "platform/Text.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <ctime>
#include <sstream>

namespace sonavix {

namespace {

// Set by the signal handler and polled by the watch loop. The handler does nothing else, because
// little is allowed inside one.
std::atomic<bool> interrupted{false};

void onSignal(int)
{
    interrupted.store(true);
}

std::u16string number(long long value)
{
    return utf8ToWide(std::to_string(value));
}

void observe(MusicClient& client,
             const std::function<void(const std::vector<std::u16string>&)>& print)
{
    // The observer stays in place after this function returns, so it keeps its own copy of print.
    // Paths are added only when present, which gives a line three to five fields.
    client.watching().folderWatching().observer = [print](const WatchMessage& message) {
        std::vector<std::u16string> fields{u"watch",
                                           number(static_cast<long long>(std::time(nullptr))),
                                           number(static_cast<long long>(message.code))};
        if (message.path)
            fields.push_back(*message.path);
        if (!message.newPath.empty())
            fields.push_back(message.newPath);
        print(fields);
    };
}

} // namespace

std::optional<bool>
runWatchCommand(MusicClient& client, const std::string& command, const std::string& rest,
                const std::function<void(const std::vector<std::u16string>&)>& print)
{
    if (command == "settle") {
        std::istringstream words(rest);
        SettleTimes settle;
        // Needs four numbers in the order new, modified, removed, renamed, none of them negative.
        // The current watching object is replaced only after all have passed.
        if (!(words >> settle.newFile >> settle.modified >> settle.remove >> settle.rename) ||
            settle.newFile < 0 || settle.modified < 0 || settle.remove < 0 || settle.rename < 0)
            return false;
        client.watching().setFolderWatching(
            std::make_unique<FolderWatching>(client.watching(), WatchEnvironment{}, settle));
        return true;
    }
    if (command == "scan") {
        Library* library = client.mainLibrary();
        if (!library || !rest.empty())
            return false;
        // Attached before the scan starts, so that its first messages are printed too.
        observe(client, print);
        client.watching().scanWatchFolders(library->musicFolders);
        // Waits for at most an hour, with a callback that handles queued messages in slices of up
        // to 20 milliseconds.
        client.watching().folderWatching().waitIdle(std::chrono::hours(1), [&client] {
            client.queue().waitAndDrain(std::chrono::milliseconds(20));
        });
        return true;
    }
    if (command == "watch") {
        char* end = nullptr;
        const long seconds = std::strtol(rest.c_str(), &end, 10);
        if (rest.empty() || *end != '\0' || seconds < 0 || seconds > 86400)
            return false;
        observe(client, print);
        struct sigaction action {};
        action.sa_handler = onSignal;
        // The previous handlers are kept and put back at the end, so Ctrl-C ends the watch in an
        // orderly way here and has its usual effect afterwards.
        struct sigaction oldInt {
        }, oldTerm{};
        sigaction(SIGINT, &action, &oldInt);
        sigaction(SIGTERM, &action, &oldTerm);
        // The flag stays set after an interrupted watch and would end this one at once.
        interrupted.store(false);
        client.watching().folderWatching().setLogLevel(client.options().watchLogLevel);
        scanFoldersAtStartup(client, client.options());
        startWatchingAtStartup(client);
        // Printed once watching has been started, so a script can wait for this line before it
        // changes files.
        print({u"ready"});
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        // A signal is noticed at the next pass, normally within 50 milliseconds. With 0 seconds
        // the loop is skipped, but the start-up scan and the orderly stop still take place.
        while (!interrupted.load() && std::chrono::steady_clock::now() < deadline)
            client.queue().waitAndDrain(std::chrono::milliseconds(50));
        // Watching stops first, so the drain after it handles what was still queued.
        stopWatchingAtExit(client);
        client.queue().drain();
        sigaction(SIGINT, &oldInt, nullptr);
        sigaction(SIGTERM, &oldTerm, nullptr);
        return true;
    }
    return std::nullopt;
}

} // namespace sonavix
