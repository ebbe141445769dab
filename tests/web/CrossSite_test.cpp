// Requests that change something: what shows that no other site's page sent them, and the key
// that programs on other machines show.
#include "platform/DataProtection.h"
#include "platform/LocalNetworks.h"
#include "platform/SettingsStore.h"
#include "platform/Text.h"
#include "tests/support/TempDir.h"
#include "web/HttpService.h"
#include "web/SVServer.h"
#include "web/ServicesKey.h"

#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <sstream>

namespace sonavix::test {
namespace {

using testing::HasSubstr;
using testing::Not;

std::string fileText(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class ServicesKeyTest : public testing::Test {
protected:
    std::string settings() const { return (dir / "settings.txt").string(); }
    std::string keyFile() const { return (dir / "proxy.key").string(); }

    TempDir dir;
};

TEST_F(ServicesKeyTest, MadeOnceKeptSealedAndTheSameAfterARestart)
{
    SettingsStore store(settings());
    ServicesKey first(&store, keyFile());
    const std::string key = first.value();
    ASSERT_EQ(key.size(), 32u);
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(first.value(), key);
    const std::string token = first.pageToken();
    EXPECT_EQ(token.size(), 32u);
    EXPECT_NE(token, key);

    // Kept sealed: the file holds neither the key nor the token.
    const std::string stored = fileText(settings());
    EXPECT_THAT(stored, HasSubstr("ServicesKey="));
    EXPECT_THAT(stored, Not(HasSubstr(key)));
    EXPECT_THAT(stored, Not(HasSubstr(token)));

    SettingsStore again(settings());
    ASSERT_TRUE(again.load());
    ServicesKey second(&again, keyFile());
    EXPECT_EQ(second.value(), key);
    EXPECT_EQ(second.pageToken(), token);

    // Another machine's (or a new) key is another key, with another token.
    TempDir other;
    SettingsStore otherStore((other / "settings.txt").string());
    ServicesKey third(&otherStore, (other / "proxy.key").string());
    EXPECT_NE(third.value(), key);
    EXPECT_NE(third.pageToken(), token);
}

TEST_F(ServicesKeyTest, AStoredKeyThatDoesNotOpenIsReplaced)
{
    SettingsStore store(settings());
    ASSERT_TRUE(store.set("ServicesKey", "not a sealed key"));
    ServicesKey key(&store, keyFile());
    const std::string made = key.value();
    EXPECT_EQ(made.size(), 32u);
    EXPECT_NE(store.get("ServicesKey"), std::optional<std::string>("not a sealed key"));
    EXPECT_EQ(unprotectSecret(store.get("ServicesKey").value_or(""), keyFile()), made);
}

TEST_F(ServicesKeyTest, KeyAndTokenAreCheckedWhole)
{
    SettingsStore store(settings());
    ServicesKey key(&store, keyFile());
    const std::string value = key.value();
    const std::string token = key.pageToken();
    EXPECT_TRUE(key.isKey(value));
    EXPECT_TRUE(key.isPageToken(token));
    for (const std::string& wrong :
         {std::string(), value.substr(0, 31), value + "0", token, std::string(32, '0')})
        EXPECT_FALSE(key.isKey(wrong)) << wrong;
    for (const std::string& wrong : {std::string(), token.substr(1), value})
        EXPECT_FALSE(key.isPageToken(wrong)) << wrong;
}

// The proof of a change, over the Host it came through and what came with it.
TEST(CrossSite, ChangesThroughOtherNamesNeedProof)
{
    TempDir dir;
    SettingsStore store((dir / "settings.txt").string());
    ServicesKey key(&store, (dir / "proxy.key").string());
    const std::string me = machineName();
    const std::string lan = "192.168.1.7:10002";
    struct Case {
        std::string host; // "-": none
        std::vector<std::pair<std::string, std::string>> headers;
        std::optional<std::string> token;
        bool proves;
    };
    const Case cases[] = {
        // Through loopback names as before: browsers say there what sent a request.
        {"127.0.0.1:10002", {}, {}, true},
        {"127.3.4.5", {}, {}, true},
        {"LocalHost:10002", {}, {}, true},
        {"[::1]:10002", {}, {}, true},
        {"[::ffff:127.0.0.1]:10002", {}, {}, true},
        {"127.0.0.1:10002", {{"Sec-Fetch-Site", "cross-site"}}, {}, false},
        {"localhost:10002", {{"Origin", "http://evil.example"}}, {}, false},
        {"-", {}, {}, true}, // no Host: no browser
        // Through any other name, what a browser sends for another site's image: nothing.
        {lan, {}, {}, false},
        {"10.1.2.3", {}, {}, false},
        {"[fe80::1]:10002", {}, {}, false},
        {me + ":10002", {}, {}, false},
        {lan, {{"Origin", "http://" + lan}}, {}, true},
        {lan, {{"Referer", "http://" + lan + "/api"}}, {}, true},
        {lan, {{"Origin", "http://192.168.1.7:8080"}}, {}, false},
        {lan, {{"Referer", "http://evil.example/"}}, {}, false},
        {lan, {{"Sec-Fetch-Site", "same-origin"}}, {}, true},
        {lan, {{"Sec-Fetch-Site", "none"}}, {}, true}, // typed by the user
        {lan, {{"Sec-Fetch-Site", "cross-site"}}, {}, false},
        {lan, {{"Sec-Fetch-Site", "whatever"}}, {}, false},
        {lan, {{"X-Sonavix-Key", key.value()}}, {}, true},
        {lan, {{"X-Sonavix-Key", key.pageToken()}}, {}, false},
        {lan, {{"X-Sonavix-Key", std::string(32, 'a')}}, {}, false},
        {lan, {}, key.pageToken(), true},
        {lan, {}, key.value(), false},
        {lan, {}, std::string(), false},
        // The key does not open the gate to a foreign name (a page that rebinds it).
        {"evil.example", {{"X-Sonavix-Key", key.value()}}, {}, false},
    };
    for (const Case& c : cases) {
        HttpRequest request;
        request.hasHost = c.host != "-";
        request.host = request.hasHost ? c.host : "";
        for (const auto& [name, value] : c.headers) {
            if (name == "Origin") {
                request.origin = value;
                request.hasOrigin = true;
            } else if (name == "Referer") {
                request.referer = value;
                request.hasReferer = true;
            } else if (name == "Sec-Fetch-Site") {
                request.fetchSite = value;
                request.hasFetchSite = true;
            } else {
                request.key = value;
                request.hasKey = true;
            }
        }
        const std::string what = c.host + (c.headers.empty() ? "" : " " + c.headers[0].first) +
                                 (c.token ? " token" : "");
        EXPECT_EQ(provesNotCrossSite(request, &key, c.token), c.proves) << what;
        // Without a key only what the headers show counts.
        if (c.proves && !request.hasKey && !c.token) {
            EXPECT_TRUE(provesNotCrossSite(request, nullptr, std::nullopt)) << what;
        }
        if (request.hasKey || c.token) {
            EXPECT_FALSE(provesNotCrossSite(request, nullptr, c.token)) << what;
        }
    }
}

} // namespace
} // namespace sonavix::test
