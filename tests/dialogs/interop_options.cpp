// The options dialog's model against real components on 127.0.0.1: the services server that
// Start and Stop run (asked by curl) and the connection test against the fake music server.
#include "controller/FolderWatchList.h"
#include "dialogs/models/OptionsModel.h"
#include "platform/Text.h"
#include "server/ServerConnection.h"
#include "server/ServerSettings.h"
#include "tests/dialogs/TagEditorFixture.h"
#include "tests/support/BackgroundProgram.h"
#include "tests/support/RunProgram.h"
#include "web/HttpService.h"
#include "web/SVServer.h"
#include "web/ServicesServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sonavix::test {
namespace {

using testing::HasSubstr;
using testing::Not;

// A socket listening on a free loopback port; the port stays held while it lives.
class HeldPort {
public:
    // The address leaves the port at 0, so bind lets the system choose a free one and getsockname
    // reads back which it was. If a step fails, port() stays 0.
    HeldPort()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
            ::listen(fd_, 1) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            port_ = ntohs(address.sin_port);
    }
    ~HeldPort() { release(); }
    void release()
    {
        if (fd_ >= 0)
            ::close(fd_);
        // Resetting the descriptor lets release() be called early and then again by the destructor
        // without closing twice.
        fd_ = -1;
    }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// Joins the options model to a real services server and to recorded dialogs. Tests open a page,
// press buttons by id and read the outcome from the controls, from lastMessage() or from the port
// itself. Button 47 starts and stops the server, 48 is enabled while it runs, 49 tests the
// connection and 37 cancels.
class OptionsInterop : public TagEditorFixture {
protected:
    OptionsInterop() : options(client, watches)
    {
        client.servicesServer().registerServices("/nonexistent/", {});
        client.servicesServer().setLibrary(library);
        // Allows a real server plenty of steps to start; the test that expects a failure lowers
        // this so it need not wait as long.
        options.serverWaitSteps = 300;
        options.hooks.savePreferences = [] {};
    }
    ~OptionsInterop() override
    {
        // A test that ends early on a failed assertion can leave its server running. It is stopped
        // here and given up to 300 waits of 100 ms, or 30 seconds, to finish before the fixture's
        // members go away.
        if (const auto server = client.servicesServer().current(); server && server->running) {
            client.servicesServer().stop();
            for (int i = 0; i < 300 && server->running; ++i)
                usleep(100000);
        }
    }
    std::string lastMessage() const
    {
        // Searches from the newest call backwards and passes over other kinds of dialog; with no
        // message recorded the result is empty.
        for (auto it = dialogs.calls.rbegin(); it != dialogs.calls.rend(); ++it)
            if (it->operation == "message")
                return wideToUtf8(it->text);
        return {};
    }
    static std::string curl(int port, int* status = nullptr)
    {
        std::string output;
        // The exit code goes to status because an empty page alone does not tell a refused
        // connection from an empty answer; curl exits with nonzero when it cannot connect.
        const int code = runProgram(
            {"curl", "-s", "--max-time", "10", "http://127.0.0.1:" + std::to_string(port) + "/"},
            &output, {}, 30);
        if (status)
            *status = code;
        return output;
    }
    // Opens the dialog on the Services page with a free port in its field; the port.
    int openServicesOnAFreePort()
    {
        HeldPort free;
        const int port = free.port();
        // The socket is only needed to learn a free port number; it has to be closed before Start
        // so that the server can bind the same port.
        free.release();
        options.open();
        showPage(kPageServices);
        EXPECT_TRUE(options.setText(kIdServicesPort, utf8ToWide(std::to_string(port))));
        return port;
    }
    void showPage(int page)
    {
        const auto& pages = options.chooserPages();
        // choosePage() takes a position in the chooser, not a page constant, so the constant is
        // looked up first. A page that is not listed gives the position past the end, which the
        // assertion below catches.
        options.choosePage(
            static_cast<int>(std::find(pages.begin(), pages.end(), page) - pages.begin()));
        ASSERT_EQ(options.page(), page);
    }

    // Declared before options, whose constructor receives it: members are built in this order and
    // destroyed in reverse.
    FolderWatchList watches;
    OptionsModel options;
};

TEST_F(OptionsInterop, StartListsTheEnabledServicesAndStopClosesThePort)
{
    if (!programOnPath("curl"))
        GTEST_SKIP() << "curl is missing (scripts/install-deps installs it)";
    const int port = openServicesOnAFreePort();
    // The "/api" service's box off: the server's root page leaves it out.
    const OptionControl* api = nullptr;
    // The service's box is found by its caption, and its id is then taken from the control.
    for (const OptionControl* c : options.pageControls(kPageServices))
        if (c->caption == u"API")
            api = c;
    ASSERT_NE(api, nullptr);
    ASSERT_TRUE(options.click(api->id));
    ASSERT_TRUE(options.press(47));
    ASSERT_TRUE(options.serverRunning()) << lastMessage();
    EXPECT_EQ(options.buttonCaption(47), u"Stop");
    EXPECT_FALSE(options.control(kIdServicesPort)->enabled);
    EXPECT_TRUE(options.buttonEnabled(48));
    EXPECT_EQ(client.servicesServer().settings().servicesPort.load(), port);
    const std::string page = curl(port);
    EXPECT_THAT(page, HasSubstr("TiVo"));
    EXPECT_THAT(page, Not(HasSubstr("/api")));

    // The same button now reads Stop, so a second press ends the server and makes the port field
    // editable again.
    ASSERT_TRUE(options.press(47));
    EXPECT_FALSE(options.serverRunning());
    EXPECT_EQ(options.buttonCaption(47), u"Start");
    EXPECT_TRUE(options.control(kIdServicesPort)->enabled);
    int status = 0;
    // With the port closed curl cannot connect, so its exit code must be nonzero.
    curl(port, &status);
    EXPECT_NE(status, 0);
    // Cancel keeps what Start stored.
    options.press(37);
    EXPECT_FALSE(client.servicesServer().services()[1]->enabled);
}

// The key that the Services page shows is the one the running server takes from a remote
// program that asks through the machine's network address (a Host other than loopback's).
TEST_F(OptionsInterop, TheShownKeyLetsARemoteProgramWrite)
{
    if (!programOnPath("curl"))
        GTEST_SKIP() << "curl is missing (scripts/install-deps installs it)";
    const int port = openServicesOnAFreePort();
    ASSERT_TRUE(options.press(47));
    ASSERT_TRUE(options.serverRunning()) << lastMessage();
    const OptionControl* shown = options.control(kIdServicesKey);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->enabled); // to be copied while the server runs
    // While the server runs the key can be copied but not changed, so the text read next is the
    // key in use.
    EXPECT_FALSE(options.setText(kIdServicesKey, u"changed"));
    const std::string key = wideToUtf8(shown->text);
    ASSERT_EQ(key.size(), 32u);
    // Connects over loopback but sends a Host header with another address, which makes the server
    // ask for a key. The body is thrown away and only the status code printed, so the result
    // compares directly with "403" or "200".
    const auto status = [&](const std::vector<std::string>& headers) {
        std::vector<std::string> argv = {
            "curl",      "-s", "--max-time",   "10", "-o",
            "/dev/null", "-w", "%{http_code}", "-H", "Host: 192.0.2.7:" + std::to_string(port)};
        argv.insert(argv.end(), headers.begin(), headers.end());
        argv.push_back("http://127.0.0.1:" + std::to_string(port) +
                       "/api/setRating?rating=1&song=/nonexistent/a.mp3");
        std::string output;
        runProgram(argv, &output, {}, 30);
        return output;
    };
    EXPECT_EQ(status({}), "403");
    EXPECT_EQ(status({"-H", "X-Sonavix-Key: " + std::string(32, '0')}), "403");
    // The song in the request lies under a made-up path, so 200 here speaks for the accepted key
    // and not for a stored rating.
    EXPECT_EQ(status({"-H", "X-Sonavix-Key: " + key}), "200");
    ASSERT_TRUE(options.press(47));
    EXPECT_FALSE(options.serverRunning());
}

TEST_F(OptionsInterop, APortHeldByAnotherSocketGivesTheStartMessage)
{
    // Stays in scope to the end of the test, so the port is taken during the whole attempt to
    // start.
    HeldPort held;
    ASSERT_GT(held.port(), 0);
    options.serverWaitSteps = 20;
    options.open();
    showPage(kPageServices);
    options.setText(kIdServicesPort, utf8ToWide(std::to_string(held.port())));
    ASSERT_TRUE(options.press(47));
    EXPECT_FALSE(options.serverRunning());
    EXPECT_EQ(lastMessage(), "Unable to start server. Try using another port.");
    EXPECT_EQ(options.buttonCaption(47), u"Start");
}

TEST_F(OptionsInterop, TestConnectionAgainstTheFakeServer)
{
    BackgroundProgram server;
    ASSERT_TRUE(
        server.start({"python3", std::string(SONAVIX_SERVER_TESTS_DIR) + "/fake_music_server.py"}));
    // The fake server picks its own port and prints it as its first line, so reading that line
    // also waits until the number is known.
    const std::string port = server.firstLine();
    ASSERT_FALSE(port.empty());
    client.settings.server.setServerAddress("127.0.0.1:" + port);
    options.open();
    showPage(kPageServer);
    ASSERT_TRUE(options.press(49));
    EXPECT_EQ(lastMessage(), "Connection is OK");

    HeldPort closed;
    const int free = closed.port();
    // Once released, nothing listens on this port, so the second test of the connection is
    // refused. The address changes while the dialog is open and is read afresh by the next press.
    closed.release();
    client.settings.server.setServerAddress("127.0.0.1:" + std::to_string(free));
    ASSERT_TRUE(options.press(49));
    EXPECT_EQ(lastMessage(), "Unable to connect to server");
    // Each press runs the progress once, the failed attempt included.
    EXPECT_EQ(progress.runs, 2);
}

} // namespace
} // namespace sonavix::test

namespace sonavix::test {
namespace {

// Runs the tool with the lines as its standard input and returns what it printed.
std::string runWithInput(const std::vector<std::string>& argv, const std::string& input,
                         const std::filesystem::path& folder)
{
    // Plain files stand in for pipes, so neither side can block on a full buffer while the other
    // waits.
    const std::filesystem::path in = folder / "input.txt";
    const std::filesystem::path out = folder / "output.txt";
    // The temporary stream is closed at the end of this statement, which puts the whole input on
    // disk before the tool opens it.
    std::ofstream(in) << input;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> args;
    // The pointers refer to the strings in argv, which outlive the call. The cast is there because
    // posix_spawn takes pointers to non-const characters.
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so the first argument must be a usable path. It returns
    // the error number itself, and no output is read when that is not 0.
    const int error = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return {};
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::ifstream result(out);
    std::stringstream text;
    text << result.rdbuf();
    return text.str();
}

TEST(OptionsTool, ScriptedPagesPrintTheWatcherAndTheSettingsWithoutThePassword)
{
    TempDir dir;
    std::filesystem::create_directories(dir / "music/a");
    const std::string folder = (dir / "music/a").string();
    // The answer command comes before press Add because it supplies in advance the folder that Add
    // asks for.
    const std::string output = runWithInput(
        {SONAVIX_VXDIALOGS, "options", (dir / "lib.vxlib").string()},
        "page Server\nset Enable proxy|1\nset Host:|http://proxy.lan\nset Port:|8080\n"
        "set Enable proxy authentication|1\nset Username:|ann\nset Password:|hunter2\nshow\n"
        "page Watch Folders\nanswer " +
            folder + "\npress Add\nshow\npress OK\nsettings\n",
        dir.path());
    // The typed password has seven characters and shows as seven stars; the check for its plain
    // text further down covers everything printed, the settings too.
    EXPECT_THAT(output, HasSubstr("Password:: ******* | enabled 1"));
    EXPECT_THAT(output, HasSubstr("folder: " + folder + " | 1 1"));
    EXPECT_THAT(output, HasSubstr("watch: add " + folder + "\n"));
    EXPECT_THAT(output, HasSubstr("proxyOn=1\nproxyHost=proxy.lan\nproxyPort=8080\n"
                                  "credentialsOn=1\nproxyUser=ann\n"));
    EXPECT_THAT(output, HasSubstr("musicFolders=" + folder + " 1 1\n"));
    EXPECT_THAT(output, Not(HasSubstr("hunter2")));
    EXPECT_THAT(output, Not(HasSubstr("error:")));
}

} // namespace
} // namespace sonavix::test
