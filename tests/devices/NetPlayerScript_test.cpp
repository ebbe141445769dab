// vxdevice against the fake player script: inside a network namespace of its own (only
// loopback) when the machine allows one, else on 127.0.0.1 with free ports.
#include "library/Library.h"
#include "scan/Scan.h"
#include "tests/devices/DeviceFixture.h"

#include <gtest/gtest.h>

namespace sonavix::test {
namespace {

namespace fs = std::filesystem;

bool namespacesAllowed()
{
    // Tried once and remembered. Finding the tools is not enough, as the system may still refuse
    // to create a namespace, so a trivial command is run in one.
    static const bool allowed = [] {
        const std::string unshare = systemTool("unshare");
        return !unshare.empty() && !systemTool("ip").empty() &&
               runProgram({unshare, "-n", "true"}, nullptr, {}, 20) == 0;
    }();
    return allowed;
}

class NetPlayerScriptTest : public DeviceTest {
protected:
    // Runs one scenario of the script; its report on failure.
    void scenario(const std::string& name, const std::vector<std::string>& extra = {})
    {
        // Each scenario has a devices folder of its own, so no device is carried over from one to
        // the next.
        const fs::path devices = folder("devices-" + name);
        std::vector<std::string> script = {
            "python3",   SONAVIX_FAKE_PLAYER, "--vxdevice", SONAVIX_VXDEVICE,
            "--devices", devices.string(),    "--scenario", name};
        script.insert(script.end(), extra.begin(), extra.end());
        std::vector<std::string> argv;
        if (namespacesAllowed()) {
            // Loopback is down in a new network namespace and must be brought up before the script
            // can use it.
            std::string command = systemTool("ip") + " link set lo up && exec";
            for (const std::string& word : script)
                command += " '" + word + "'";
            argv = {systemTool("unshare"), "-n", "sh", "-c", command + " --namespace"};
        } else {
            argv = script;
        }
        std::string out;
        EXPECT_EQ(runProgram(argv, &out, {"SONAVIX_HOME=" + temp_.path().string()}, 240), 0)
            << name << ":\n"
            << out;
    }
};

TEST_F(NetPlayerScriptTest, SynchronisesPagesListsAndRemoves)
{
    scenario("sync");
    scenario("stuck");
    scenario("noalltracks");
}

TEST_F(NetPlayerScriptTest, ATricklingPlayerFailsTheSyncByTheDeadline)
{
    scenario("trickle");
}

TEST_F(NetPlayerScriptTest, AnswersAreTakenOnlyFromTheirSender)
{
    scenario("silent");
    scenario("foreign");
    scenario("nophilips");
}

TEST_F(NetPlayerScriptTest, PublishesThroughBusyAnswers)
{
    const fs::path song = folder("music") / "Markup.mp3";
    // The title contains markup, so it reaches the player intact only if the request escapes it.
    writeSong(song, "A</name><x>", "Band", "Disc", "4", 60);
    Library library;
    ASSERT_TRUE(addPath(library, wide(song), nullptr, ScanOptions{}));
    const fs::path cache = temp_.path() / "main.vxlib";
    // The library is saved first because the program runs as a separate process and gets the
    // song's record from this file.
    ASSERT_TRUE(library.save(wide(cache)));
    scenario("publish", {"--cache", cache.string(), "--song", song.string()});
    scenario("refused", {"--cache", cache.string(), "--song", song.string()});
}

} // namespace
} // namespace sonavix::test
