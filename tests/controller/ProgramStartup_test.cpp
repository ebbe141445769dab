// The start-up steps after the window in their order, the decisions of the first run, the
// desktop's proxy and the software-update check.
#include "controller/CommandLine.h"
#include "controller/Preferences.h"
#include "controller/Startup.h"
#include "controller/UpdateCheck.h"
#include "library/Library.h"
#include "platform/Text.h"
#include "tests/controller/ClientFixture.h"

#include <chrono>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace sonavix::test {

namespace {

// Records every step by name (with its arguments); the questions answer as scripted.
class RecordingSteps : public StartupSteps {
public:
    StartupSettings state;
    bool declineLibrary = false;
    bool answerYes = false;
    // Songs the first-run folder question adds.
    size_t songsFromFolder = 0;
    std::vector<std::string> calls;

    void loadPreferences() override { calls.push_back("preferences"); }
    void createMainWindow() override { calls.push_back("window"); }
    bool openLibrary() override
    {
        calls.push_back("library");
        return !declineLibrary;
    }
    void startDevices() override { calls.push_back("devices"); }
    StartupSettings settings() override { return state; }
    void startServicesServer(int32_t port) override
    {
        calls.push_back("services " + std::to_string(port));
    }
    void setProxy(std::u16string_view host, int32_t port) override
    {
        calls.push_back("proxy " + wideToUtf8(host) + ":" + std::to_string(port));
    }
    void setProxyCredentials(std::u16string_view user, std::u16string_view password) override
    {
        calls.push_back("credentials " + wideToUtf8(user) + "/" + wideToUtf8(password));
    }
    void showMaximized() override { calls.push_back("maximized"); }
    void startStoreInit() override { calls.push_back("store"); }
    void startUpdateCheck() override { calls.push_back("update"); }
    void clearAnalysisPending() override { calls.push_back("clear-pending"); }
    void resetUnanalysedNames() override { calls.push_back("name-reset"); }
    void scanFoldersAtStartup() override { calls.push_back("scan"); }
    void startWatchingAtStartup() override { calls.push_back("watch"); }
    void addSongsFromFolder() override
    {
        calls.push_back("add-folder");
        state.songCount += songsFromFolder;
    }
    void showMessage(std::u16string_view text) override
    {
        calls.push_back("message " + wideToUtf8(text.substr(0, 15)));
    }
    bool askYesNo(std::u16string_view text) override
    {
        calls.push_back("ask " + wideToUtf8(text.substr(0, 12)));
        return answerYes;
    }
    void refreshShownSource() override { calls.push_back("refresh"); }
    void startAnalysisPrompt() override { calls.push_back("analysis-prompt"); }
    void showTipOfTheDay() override { calls.push_back("tip"); }
    void installInterruptHandler() override { calls.push_back("interrupt"); }
};

std::string joined(const std::vector<std::string>& calls)
{
    std::string text;
    for (const std::string& call : calls)
        text += (text.empty() ? "" : ", ") + call;
    return text;
}

// A library with songs and two music folders to scan at start-up, an update check due, tips
// on: the ordinary second run.
StartupSettings ordinaryRun()
{
    StartupSettings s;
    s.songCount = 3;
    s.musicFolderCount = 2;
    s.now = 1000;
    s.nextUpdateCheck = 0;
    s.askToStartProcessing = false;
    return s;
}

} // namespace

TEST(ProgramStartup, StepsRunInOrderAsTheOptionsAndSettingsDecide)
{
    struct Case {
        const char* name;
        std::function<void(ProgramOptions&, RecordingSteps&)> setUp;
        std::string expected;
    };
    const std::string head = "preferences, window, library, devices, ";
    const std::string ordinaryTail = "store, update, scan, watch, tip, interrupt";
    const Case cases[] = {
        {"ordinary run", [](ProgramOptions&, RecordingSteps&) {}, head + ordinaryTail},
        {"services from the option",
         [](ProgramOptions& o, RecordingSteps& r) {
             o.servicesServerPort = 4000;
             r.state.servicesServerOn = true;
         },
         head + "services 4000, " + ordinaryTail},
        {"port 0 from the option: the stored wish decides",
         [](ProgramOptions& o, RecordingSteps& r) {
             o.servicesServerPort = 0;
             r.state.servicesServerOn = true;
             r.state.servicesPort = 10005;
         },
         head + "services 10005, " + ordinaryTail},
        {"negative port and no stored wish",
         [](ProgramOptions& o, RecordingSteps&) { o.servicesServerPort = -3; },
         head + ordinaryTail},
        {"-proxy without port or credentials turns authentication off",
         [](ProgramOptions& o, RecordingSteps& r) {
             o.proxyHost = u"cache";
             o.proxyPort = 0;
             r.state.environmentProxy = ProxyAddress{u"ignored", 1};
         },
         head + "proxy cache:80, credentials /, " + ordinaryTail},
        {"-proxy with -auth",
         [](ProgramOptions& o, RecordingSteps&) {
             o.proxyHost = u"cache";
             o.proxyPort = 3128;
             o.proxyAuth = true;
             o.proxyUser = u"me";
             o.proxyPassword = u"pw";
         },
         head + "proxy cache:3128, credentials me/pw, " + ordinaryTail},
        {"the environment's proxy without -proxy",
         [](ProgramOptions&, RecordingSteps& r) {
             r.state.environmentProxy = ProxyAddress{u"envproxy", 8080};
         },
         head + "proxy envproxy:8080, " + ordinaryTail},
        {"-restore and -namereset",
         [](ProgramOptions& o, RecordingSteps&) {
             o.restore = true;
             o.nameReset = true;
         },
         head + "maximized, store, update, name-reset, scan, watch, tip, interrupt"},
        {"-noauto: no update check, the pending analysis forgotten (the folder steps see -noauto)",
         [](ProgramOptions& o, RecordingSteps& r) {
             o.noAuto = true;
             r.state.analysisPendingAtExit = true;
             r.state.songsNeedWork = true;
         },
         head + "store, clear-pending, scan, watch, tip, interrupt"},
        {"-noauto still prompts when askToStartProcessing is set",
         [](ProgramOptions& o, RecordingSteps& r) {
             o.noAuto = true;
             r.state.askToStartProcessing = true;
             r.state.songsNeedWork = true;
         },
         head + "store, clear-pending, scan, watch, analysis-prompt, interrupt"},
        {"an hour after the last check: none",
         [](ProgramOptions&, RecordingSteps& r) { r.state.nextUpdateCheck = 1000 + 82800; },
         head + "store, scan, watch, tip, interrupt"},
        {"update check switched off",
         [](ProgramOptions&, RecordingSteps& r) { r.state.checkForUpdatesAtStart = false; },
         head + "store, scan, watch, tip, interrupt"},
        {"first run without folders: the folder question, then the later-add message",
         [](ProgramOptions&, RecordingSteps& r) {
             r.state.songCount = 0;
             r.state.musicFolderCount = 0;
             r.state.songsNeedWork = true;
             r.state.needsRefresh = true;
         },
         head + "store, update, scan, watch, add-folder, message To add songs at, interrupt"},
        {"unattended first run: the later-add message names no menu",
         [](ProgramOptions&, RecordingSteps& r) {
             r.state.songCount = 0;
             r.state.musicFolderCount = 0;
             r.state.unattended = true;
         },
         head + "store, update, scan, watch, add-folder, message No songs were a, interrupt"},
        {"first run: songs from the chosen folder, no message and no tip",
         [](ProgramOptions&, RecordingSteps& r) {
             r.state.songCount = 0;
             r.state.scanAtStartup = false;
             r.songsFromFolder = 2;
         },
         head + "store, update, scan, watch, add-folder, interrupt"},
        {"empty library with a folder to scan: no folder question",
         [](ProgramOptions&, RecordingSteps& r) { r.state.songCount = 0; }, head + ordinaryTail},
        {"refresh offer answered yes: no prompt, no tip",
         [](ProgramOptions&, RecordingSteps& r) {
             r.state.needsRefresh = true;
             r.answerYes = true;
             r.state.askToStartProcessing = true;
             r.state.songsNeedWork = true;
         },
         head + "store, update, scan, watch, ask This version, refresh, interrupt"},
        {"refresh offer answered no: the prompt follows, and the tip with the pending flag",
         [](ProgramOptions&, RecordingSteps& r) {
             r.state.needsRefresh = true;
             r.state.analysisPendingAtExit = true;
             r.state.songsNeedWork = true;
         },
         head + "store, update, scan, watch, ask This version, analysis-prompt, tip, "
                "interrupt"},
        {"no prompt without the server connection",
         [](ProgramOptions&, RecordingSteps& r) {
             r.state.askToStartProcessing = true;
             r.state.songsNeedWork = true;
             r.state.connectToServer = false;
         },
         head + ordinaryTail},
        {"no prompt when every song is done; tips off",
         [](ProgramOptions&, RecordingSteps& r) {
             r.state.askToStartProcessing = true;
             r.state.tipsOff = true;
         },
         head + "store, update, scan, watch, interrupt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramOptions options;
        RecordingSteps steps;
        steps.state = ordinaryRun();
        c.setUp(options, steps);
        EXPECT_TRUE(runProgramStartup(steps, options));
        EXPECT_EQ(joined(steps.calls), c.expected);
    }
}

TEST(ProgramStartup, ADeclinedLibraryEndsBeforeAnythingStarts)
{
    ProgramOptions options;
    options.servicesServerPort = 4000;
    RecordingSteps steps;
    steps.state = ordinaryRun();
    steps.declineLibrary = true;
    EXPECT_FALSE(runProgramStartup(steps, options));
    EXPECT_EQ(joined(steps.calls), "preferences, window, library");
}

TEST(ProgramStartup, ProxyVariables)
{
    const std::pair<const char*, std::optional<ProxyAddress>> cases[] = {
        {"proxy.example:3128", ProxyAddress{u"proxy.example", 3128}},
        {"http://proxy.example:3128/", ProxyAddress{u"proxy.example", 3128}},
        {"HTTP://proxy.example", ProxyAddress{u"proxy.example", 80}},
        {"http://user:secret@proxy.example:8080", ProxyAddress{u"proxy.example", 8080}},
        {"user:p@ss@10.0.0.1", ProxyAddress{u"10.0.0.1", 80}},
        {"[::1]:3128", ProxyAddress{u"[::1]", 3128}},
        {"[::1]", ProxyAddress{u"[::1]", 80}},
        {"", std::nullopt},
        {"http://", std::nullopt},
        {"https://proxy.example:443", std::nullopt},
        {"socks5://proxy.example:1080", std::nullopt},
        {"proxy.example:", std::nullopt},
        {"proxy.example:0", std::nullopt},
        {"proxy.example:65536", std::nullopt},
        {"proxy.example:80x", std::nullopt},
        {"proxy.example:-1", std::nullopt},
        {"proxy.example/path", std::nullopt},
        {"user@:3128", std::nullopt},
        {"[::1", std::nullopt},
        {"pro xy:80", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parseProxyVariable(text), expected);
    }

    // The lower-case variable wins, even when its value is unusable.
    std::map<std::string, std::string> environment{{"HTTP_PROXY", "upper:81"}};
    const auto getenv = [&environment](const char* name) -> const char* {
        auto it = environment.find(name);
        return it == environment.end() ? nullptr : it->second.c_str();
    };
    EXPECT_EQ(readEnvironmentProxy(getenv), (ProxyAddress{u"upper", 81}));
    environment["http_proxy"] = "lower:82";
    EXPECT_EQ(readEnvironmentProxy(getenv), (ProxyAddress{u"lower", 82}));
    environment["http_proxy"] = "";
    EXPECT_EQ(readEnvironmentProxy(getenv), std::nullopt);
    environment.clear();
    EXPECT_EQ(readEnvironmentProxy(getenv), std::nullopt);
}

TEST(ProgramStartup, UnattendedDialogLines)
{
    const std::pair<HeadlessClientDialogs::Call, std::string> cases[] = {
        {{"message", u"One\ntwo\tthree", 0}, "message\tOne\\ntwo three"},
        {{"long-message", u"Updates", 0}, "message\tUpdates"},
        {{"question", u"Sure?", kAnswerYes}, "question\tSure?\tyes"},
        {{"question", u"Sure?", kAnswerNo}, "question\tSure?\tno"},
        {{"question", u"Sure?", kAnswerCancel}, "question\tSure?\tcancel"},
        {{"choose-folder", u"Folder", 0}, ""},
    };
    for (const auto& [call, line] : cases)
        EXPECT_EQ(dialogCallLine(call), line) << call.operation;
}

class UpdateCheckTest : public ClientFixture {
protected:
    struct Answer {
        std::u16string page;
        std::u16string description;
        bool available = false;
    };

    UpdateCheck make(Answer answer)
    {
        return UpdateCheck(
            client,
            [this, answer](std::u16string& page, std::u16string& description) {
                ++questions;
                page = answer.page;
                description = answer.description;
                return answer.available;
            },
            [this] { return now; });
    }

    // Runs the posted answer.
    void settle(UpdateCheck& check)
    {
        for (int i = 0; i < 500 && check.running(); ++i)
            queue.waitAndDrain(std::chrono::milliseconds(10));
    }

    std::atomic<int> questions{0};
    int64_t now = 1'000'000;
    std::vector<std::u16string> opened;
};

TEST_F(UpdateCheckTest, AnswersAndTheNextCheck)
{
    const Answer offer{u"http://updates.example/new", u"Faster.", true};
    const Answer none{};
    struct Case {
        const char* name;
        Answer answer;
        bool quiet;
        std::optional<bool> download; // the offer's answer
        bool messageShowing;
        std::string dialogCalls;
        size_t pagesOpened;
    };
    const Case cases[] = {
        {"offer, Download", offer, true, true, false, "question", 1},
        {"offer, Cancel opens nothing", offer, true, false, false, "question", 0},
        {"offer while a message shows: dropped", offer, false, true, true, "", 0},
        {"no update, quiet: nothing shown", none, true, {}, false, "", 0},
        {"no update, asked for", none, false, {}, false, "message", 0},
        {"a page that is not http(s) is never opened", Answer{u"file:///etc/passwd", u"x", true},
         true, true, false, "question", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.calls.clear();
        opened.clear();
        if (c.download) {
            HeadlessClientDialogs::Answer answer;
            answer.yes = *c.download;
            dialogs.answers.push_back(answer);
        }
        UpdateCheck check = make(c.answer);
        check.messageShowing = [&c] { return c.messageShowing; };
        check.openPage = [this](std::u16string_view page) { opened.emplace_back(page); };
        check.startUpdateCheck(c.quiet);
        EXPECT_TRUE(check.running());
        settle(check);
        EXPECT_FALSE(check.running());
        std::string calls;
        for (const auto& call : dialogs.calls)
            calls += call.operation;
        EXPECT_EQ(calls, c.dialogCalls);
        EXPECT_EQ(opened.size(), c.pagesOpened);
        EXPECT_EQ(client.preferencesFile().preferences().nextUpdateCheck, now + 86400);
        dialogs.answers.clear();
    }
}

TEST_F(UpdateCheckTest, TwoRequestsMakeOneCheckAndTheNextIsADayLater)
{
    UpdateCheck check = make(Answer{});
    check.startUpdateCheck(false);
    check.startUpdateCheck(false);
    settle(check);
    EXPECT_EQ(questions.load(), 1);
    ASSERT_EQ(dialogs.calls.size(), 1u);

    // An hour later nothing is due; a day later the check is due again.
    now += 3600;
    EXPECT_FALSE(check.isDue());
    now += 86400 - 3600 + 1;
    EXPECT_TRUE(check.isDue());
    check.startUpdateCheck(true);
    settle(check);
    EXPECT_EQ(questions.load(), 2);
}

TEST(UpdatePage, OnlyWebAddressesOpen)
{
    const std::pair<std::u16string_view, bool> cases[] = {
        {u"http://a.example/x", true},
        {u"HTTPS://a.example", true},
        {u"https://", false},
        {u"http:///etc/passwd", false},
        {u"file:///etc/passwd", false},
        {u"/etc/passwd", false},
        {u"-oProxyCommand=x", false},
        {u"javascript:alert(1)", false},
        {u"http://a.example/a b", false},
        {u"http://a.example/\n", false},
    };
    for (const auto& [address, accepted] : cases)
        EXPECT_EQ(isUpdatePageAddress(address), accepted) << wideToUtf8(address);
}

} // namespace sonavix::test
