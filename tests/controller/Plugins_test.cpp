// Plug-ins built by this test tree, loaded from a program folder of the test's own.
#include "controller/CommandLine.h"
#include "controller/Plugins.h"
#include "devices/Devices.h"
#include "library/core/ApplicationLog.h"
#include "library/core/FileType.h"
#include "platform/DataFolder.h"
#include "platform/SettingsStore.h"
#include "tests/support/TempDir.h"
#include "web/HttpService.h"
#include "web/SVServer.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

namespace sonavix {
namespace {

namespace fs = std::filesystem;

// Exercises Plugins::load and registerAll, mostly with real shared objects copied from kPlugins
// into a temporary folder, so that a test decides which file names the loader meets. load returns
// the names of the plug-ins whose entry function was called; problems show up in the log or in the
// list of skipped names. What a plug-in registers lands in the device registry, the file types and
// the services handed to load. Destroying a Plugins object takes its factories out of the
// registry, so it is declared after the Devices it works on and goes first.
const fs::path kPlugins = fs::path(SONAVIX_STARTUP_FILES) / "plugins";

TEST(PluginsTest, LoadedInNameOrderSkippingWhatCannotServe)
{
    test::TempDir folder;
    const fs::path plugins = folder / "Plugins";
    fs::create_directory(plugins);
    // Separate copies give each name a file of its own, which the dynamic loader treats as its own
    // library, so the entry function runs for A.so, b.so and e.so alike.
    fs::copy_file(kPlugins / "test_plugin_registers.so", plugins / "b.so");
    fs::copy_file(kPlugins / "test_plugin_registers.so", plugins / "A.so");
    fs::copy_file(kPlugins / "test_plugin_noentry.so", plugins / "c.so");
    fs::copy_file(kPlugins / "test_plugin_throws.so", plugins / "d.so");
    fs::copy_file(kPlugins / "test_plugin_registers.so", plugins / "e.so");
    fs::copy_file(kPlugins / "test_plugin_registers.so", plugins / "e.so.txt");
    std::ofstream(plugins / "bad.so") << "not a shared object";
    // A directory with the right ending is passed over without a log line, while the regular file
    // bad.so gets one.
    fs::create_directory(plugins / "x.so");
    const std::u16string log = (folder / "log.txt").u16string();
    setLogPath(log);

    // With Flac taken out first, finding a type for song.flac further down can only come from a
    // plug-in.
    unregisterFileType(fileType(SongFormat::Flac));
    const LibrarySettings librarySettings;
    const TagSettings tagSettings;
    Devices devices(librarySettings, tagSettings);
    SettingsStore store((folder / "settings.txt").string());
    ServicesServer services(store);
    // Held by pointer so that the test can destroy it while the registry is still there to be
    // looked at.
    auto registered = std::make_unique<Plugins>(devices);
    const std::vector<std::string> called =
        registered->load(plugins.string() + "/", nullptr, &services);
    setLogPath(u"");

    // Byte order ('A' before 'b'); the one that throws is called and the next one still is.
    EXPECT_EQ(called, (std::vector<std::string>{"A.so", "b.so", "d.so", "e.so"}));
    std::ifstream in(folder / "log.txt");
    const std::string logText{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_NE(logText.find("Trapped exception in initializeMixerPlugin d.so"), std::string::npos);
    EXPECT_NE(logText.find("Plugin c.so has no initializeMixerPlugin"), std::string::npos);
    EXPECT_NE(logText.find("Plugin bad.so does not load"), std::string::npos);
    EXPECT_EQ(logText.find("x.so"), std::string::npos);

    // What the C plug-ins registered through the table.
    EXPECT_NE(findFileType(u"/music/song.flac"), nullptr);
    const std::vector<DeviceFactory*> factories = devices.registry.factories();
    // Three plug-ins registered type 9001: the first one has it.
    EXPECT_EQ(std::count_if(factories.begin(), factories.end(),
                            [](DeviceFactory* f) { return f->typeId() == 9001; }),
              1);
    EXPECT_NE(logText.find("device type 9001 is registered already"), std::string::npos);
    // Services are not held to one per kind as device types are: the three registering copies
    // leave three. The check must stop the test, because back() needs a non-empty list.
    ASSERT_EQ(services.services().size(), 3u);
    HttpService* service = services.services().back();
    EXPECT_EQ(service->name(), u"Plug-in test");
    EXPECT_TRUE(service->accepts("plugintest/hello"));
    EXPECT_FALSE(service->accepts("api/hello"));
    HttpExchange exchange;
    exchange.request.method = "GET";
    SVServer server(nullptr, {});
    ASSERT_TRUE(service->handle(server, "plugintest/hello", exchange, nullptr));
    EXPECT_EQ(exchange.answer.status, 200);
    // The body repeats method and path, which shows that both reached the plug-in.
    EXPECT_EQ(exchange.answer.body, "plugin GET plugintest/hello");

    // The device registry lists them by plain pointer: they leave with their owner.
    registered.reset();
    // The list has to be fetched again, since the earlier one may still point at factories that
    // went with their owner.
    const std::vector<DeviceFactory*> left = devices.registry.factories();
    EXPECT_EQ(std::count_if(left.begin(), left.end(),
                            [](DeviceFactory* f) { return f->typeId() == 9001; }),
              0);
}

TEST(PluginsTest, APluginThatCrashedAStartIsSkippedUntilItsFileChanges)
{
    test::TempDir folder;
    const fs::path plugins = folder / "Plugins";
    fs::create_directory(plugins);
    fs::copy_file(kPlugins / "test_plugin_crashes.so", plugins / "crash.so");
    fs::copy_file(kPlugins / "test_plugin_noentry.so", plugins / "other.so");
    const std::string from = plugins.string() + "/";
    const LibrarySettings librarySettings;
    const TagSettings tagSettings;
    Devices devices(librarySettings, tagSettings);
    Plugins registered(devices);

    // The start that crashes.
    const pid_t child = ::fork();
    if (child == 0) {
        registered.load(from);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));

    // Two rounds show that a start which skips the plug-in does not clear its mark. other.so is
    // not skipped, but has no entry function to call, so the result is empty.
    for (int start = 0; start < 2; ++start) {
        std::vector<std::string> skipped;
        EXPECT_TRUE(registered.load(from, &skipped).empty()) << start;
        EXPECT_EQ(skipped, std::vector<std::string>{"crash.so"}) << start;
    }

    // A new build of it is tried again.
    fs::remove(plugins / "crash.so");
    // copy_file refuses an existing target, hence the removal before it. A plug-in that throws
    // still counts as called, so its name is returned.
    fs::copy_file(kPlugins / "test_plugin_throws.so", plugins / "crash.so");
    std::vector<std::string> skipped;
    EXPECT_EQ(registered.load(from, &skipped), std::vector<std::string>{"crash.so"});
    EXPECT_TRUE(skipped.empty());
    // The record lies in the data folder, not in the temporary one, and would outlive the test.
    fs::remove(dataFilePath("plugins-skipped.txt"));
}

TEST(PluginsTest, NoPluginsFolderCallsNothing)
{
    test::TempDir folder;
    const LibrarySettings librarySettings;
    const TagSettings tagSettings;
    Devices devices(librarySettings, tagSettings);
    Plugins registered(devices);
    // The folder was never created; load takes that as having no plug-ins.
    EXPECT_TRUE(registered.load((folder / "Plugins").string() + "/").empty());
}

TEST(PluginsTest, NetworkPlayersRegisterOnlyWhenAskedForAndEveryTypeOnce)
{
    const LibrarySettings librarySettings;
    const TagSettings tagSettings;
    Devices devices(librarySettings, tagSettings);
    const auto count = [&devices](int typeId) {
        const auto factories = devices.registry.factories();
        return std::count_if(factories.begin(), factories.end(),
                             [&](const DeviceFactory* f) { return f->typeId() == typeId; });
    };
    ProgramOptions options;
    SettingsStore store("");
    ServicesServer services(store);
    Plugins registered(devices);
    registered.registerAll(options, "", services, {});
    EXPECT_EQ(count(2), 0);
    // Type 2 depends on this option, type 1 does not. After three calls in all, two of them with
    // the option set, each type is still listed once.
    options.philips = true;
    registered.registerAll(options, "", services, {});
    registered.registerAll(options, "", services, {});
    EXPECT_EQ(count(1), 1);
    EXPECT_EQ(count(2), 1);
}

} // namespace
} // namespace sonavix
