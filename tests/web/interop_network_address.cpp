// The services server reached through a network address of the machine, as other machines
// and the user's browser reach it: tools/vxserve in a network namespace of its own whose
// loopback also carries 10.77.0.1, headless Chromium showing a page of another site and the
// server's own pages, curl as a remote program, a TiVo recorder and a network player.
#include "library/Library.h"
#include "library/UserPlaylist.h"
#include "library/text/Encodings.h"
#include "platform/DataProtection.h"
#include "platform/SettingsStore.h"
#include "platform/Text.h"
#include "scan/Scan.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"
#include "tests/tags/Mp3Builder.h"
#include "web/ApiService.h"
#include "web/ServicesKey.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <sstream>

namespace sonavix::test {
namespace {

using testing::HasSubstr;
using testing::StartsWith;

namespace fs = std::filesystem;

// Runs inside "unshare -rn": $1 vxserve, $2 the cache, $3 the work folder, $4 the song's path
// percent-encoded, $5 the key. Every result goes to a file of the work folder.
constexpr std::string_view kScript = R"(set -u
vxserve=$1 cache=$2 work=$3 song=$4 key=$5
ip link set lo up
ip addr add 10.77.0.1/24 dev lo
"$vxserve" "$cache" --port 0 --remoteaccess --webui "$work/WebUI" >"$work/vx.out" 2>"$work/vx.err" & vx=$!
i=0; while ! grep -q '^listening on port' "$work/vx.out" && [ $i -lt 300 ]; do sleep 0.1; i=$((i+1)); done
port=$(sed -n 's/^listening on port //p' "$work/vx.out")
lan=10.77.0.1:$port
browse() { # $1 name, then arguments
  name=$1; shift
  timeout 120 chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync --no-proxy-server \
    --user-data-dir="$work/profile-$name" "$@" >"$work/$name.dom" 2>/dev/null
}
get() { # $1 name, $2 target, then curl's arguments: body to NAME, status to NAME.status
  name=$1 target=$2; shift 2
  curl -s --noproxy '*' --max-time 20 -o "$work/$name" -w '%{http_code}' "$@" "http://$lan$target" >"$work/$name.status"
}
# The page of the web UI's player on the first song of the playlist.
for command in top down right right; do get nav "/webui/$command?player=blue"; done

sed "s/@LAN@/$lan/g" "$work/attack.template" >"$work/attack.html"
browse attack --virtual-time-budget=5000 --dump-dom "file://$work/attack.html"
# What the attack left: read by a recorder's plain HTTP/1.0 requests.
get rating "/api/getRating?song=$song" -0
get lyrics "/api/getLyrics?song=$song" -0
browse select --dump-dom "http://$lan/webui/select?player=blue"

# The server's own pages in the browser: the "/api" page and the link on it that changes.
browse api --dump-dom "http://$lan/api"
link=$(grep -o 'href="/api/duplicates[^"]*"' "$work/api.dom" | sed 's/^href="//; s/"$//')
browse duplicates --dump-dom "http://$lan$link"
get duplicates-link "$link"
get duplicates-plain "/api/duplicates"

# A recorder and a network player: plain HTTP/1.0, no headers of a browser.
get tivo-root "/TiVoConnect?Command=QueryContainer&Container=%2F" -0
get tivo-list "/TiVoConnect?Command=QueryContainer&Container=%2FTivoMusic&Recurse=Yes&ItemCount=10" -0
url=$(grep -o '<Url>[^<]*Song%2F[0-9]*</Url>' "$work/tivo-list" | head -n 1 | sed 's/<Url>//; s/<\/Url>//; s/&amp;/\&/g')
get tivo-song "$url" -0
get audio-query "/api/getAudio?song=$song" -0
get audio-path "/api/getAudio/$song" -0

# A remote program: without the key, with another key, with the key.
get write-none "/api/setRating?rating=2&song=$song"
get write-wrong "/api/setRating?rating=2&song=$song" -H "X-Sonavix-Key: 0123456789abcdef0123456789abcdef"
get write-key "/api/setRating?rating=2&song=$song" -H "X-Sonavix-Key: $key"
get lyrics-key "/api/setLyrics?lyrics=From+the+remote&song=$song" -H "X-Sonavix-Key: $key"
get play-key "/webui/play?player=blue" -H "X-Sonavix-Key: $key"
get rating-after "/api/getRating?song=$song" -0
get lyrics-after "/api/getLyrics?song=$song" -0

kill -TERM $vx; wait $vx
)";

// A page of another site that asks the server, through its network address, to write: as an
// image, a script, a style sheet, a frame and fetches, with no referrer. One image only moves
// the web UI's cursor, which shows that the browser's requests did reach the server.
constexpr std::string_view kAttack = R"(<html><body>
<img referrerpolicy="no-referrer" src="http://@LAN@/api/setRating?rating=4&song=@SONG@">
<script referrerpolicy="no-referrer" src="http://@LAN@/api/setLyrics?lyrics=stolen&song=@SONG@"></script>
<link rel="stylesheet" referrerpolicy="no-referrer" href="http://@LAN@/api/setRating?rating=5&song=@SONG@">
<iframe referrerpolicy="no-referrer" src="http://@LAN@/api/setLyrics?lyrics=framed&song=@SONG@"></iframe>
<img referrerpolicy="no-referrer" src="http://@LAN@/webui/play?player=blue">
<img referrerpolicy="no-referrer" src="http://@LAN@/webui/down?player=blue">
<script>
fetch("http://@LAN@/api/setRating?rating=3&song=@SONG@", {mode: "no-cors", referrerPolicy: "no-referrer"});
fetch("http://@LAN@/api/setRating", {mode: "no-cors", method: "POST", referrerPolicy: "no-referrer",
      headers: {"Content-Type": "application/x-www-form-urlencoded"}, body: "rating=1&song=@SONG@"});
fetch("http://@LAN@/api/duplicates", {mode: "no-cors", referrerPolicy: "no-referrer"});
</script>
</body></html>
)";

std::string fileText(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

void writeBytes(const fs::path& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// The text of the selected row of a web UI page as the browser holds it.
std::string selectedRow(const std::string& dom)
{
    const std::string marker = "class=\"selected\">";
    size_t at = dom.find("align=\"left\"");
    at = dom.find(marker, at == std::string::npos ? 0 : at);
    if (at == std::string::npos)
        return {};
    at += marker.size();
    return dom.substr(at, dom.find("</td>", at) - at);
}

TEST(NetworkAddress, ChangesNeedProofWhileReadersKeepWorking)
{
    for (const char* tool : {"unshare", "ip", "curl", "chromium", "timeout"}) {
        if (!programOnPath(tool))
            GTEST_SKIP() << tool << " is missing (scripts/install-deps installs it)";
    }
    if (runProgram({"unshare", "-rn", "true"}, nullptr, {}, 20) != 0)
        GTEST_SKIP() << "this machine does not permit user and network namespaces (unshare -rn)";

    // Three songs added as Add Songs adds them, from a folder that is no music folder of the
    // library, and a playlist of them.
    TempDir dir;
    const fs::path work = dir.path();
    fs::create_directories(work / "elsewhere");
    fs::create_directories(work / "WebUI" / "blue");
    std::ofstream(work / "WebUI" / "blue" / "config.txt") << "rows=0\n";
    std::vector<fs::path> files;
    for (int i = 0; i < 3; ++i) {
        files.push_back(work / "elsewhere" / ("Song " + std::to_string(i + 1) + ".mp3"));
        writeBytes(files.back(),
                   join({id3Tag(3, {id3Frame("TIT2", latin1("Song " + std::to_string(i + 1)))}, 64),
                         mpegFrames(30 + i)}));
    }
    const std::string original = fileText(files[0]);
    Library library;
    fs::create_directories(work / "watched");
    library.musicFolders.push_back({utf8ToWide((work / "watched").string())});
    auto playlist = std::make_unique<UserPlaylist>();
    playlist->name = u"Three";
    playlist->loaded = true;
    for (const fs::path& file : files) {
        std::vector<Song*> added;
        ASSERT_TRUE(addPath(library, utf8ToWide(file.string()), &added, ScanOptions{}));
        ASSERT_EQ(added.size(), 1u);
        playlist->addSong(added[0]);
    }
    library.addPlaylist(std::move(playlist));
    const std::string cache = (work / "library.vxlib").string();
    ASSERT_TRUE(library.save(utf8ToWide(cache)));

    const std::string song = encodeUrlPath(files[0].string());
    std::string attack(kAttack);
    for (size_t at; (at = attack.find("@SONG@")) != std::string::npos;)
        attack.replace(at, 6, song);
    std::ofstream(work / "attack.template") << attack;
    std::ofstream(work / "run.sh") << kScript;
    // The key that Options > Services shows: this run's data folder is vxserve's too.
    SettingsStore store(SettingsStore::programPath());
    store.load();
    const std::string key = ServicesKey(&store, protectionKeyPath()).value();
    ASSERT_EQ(key.size(), 32u);

    ASSERT_EQ(runProgram({"unshare", "-rn", "sh", (work / "run.sh").string(), SONAVIX_VXSERVE,
                          cache, work.string(), song, key},
                         nullptr, {}, 600),
              0);
    ASSERT_THAT(fileText(work / "vx.out"), HasSubstr("listening on port"))
        << fileText(work / "vx.err");
    const auto status = [&](const std::string& name) {
        return fileText(work / (name + ".status"));
    };

    // The attack reached the server (its cursor image moved the web UI to the second song)
    // and wrote nothing: no rating, no lyrics, the file's bytes as they were, nothing played.
    EXPECT_THAT(selectedRow(fileText(work / "select.dom")), StartsWith("Song 2 / "))
        << "the browser's requests did not reach the server:\n"
        << fileText(work / "select.dom");
    EXPECT_EQ(fileText(work / "rating"), "0\n");
    EXPECT_EQ(fileText(work / "lyrics"), "");
    // (read back through getAudio after the attack)
    EXPECT_TRUE(fileText(work / "audio-query") == original) << "the song file was changed";
    const std::string printed = fileText(work / "vx.out");
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 2) << printed; // the port, one play

    // The server's own page carries its token in the link that changes; the browser follows
    // it through the network address, a bare request is refused.
    EXPECT_THAT(fileText(work / "api.dom"), HasSubstr("href=\"/api/duplicates?token="));
    EXPECT_THAT(fileText(work / "duplicates.dom"), HasSubstr("<body>"));
    EXPECT_EQ(status("duplicates-link"), "200");
    EXPECT_EQ(status("duplicates-plain"), "403");

    // A recorder and a network player read as before, the song from outside the music
    // folders included.
    EXPECT_EQ(status("tivo-root"), "200");
    EXPECT_THAT(fileText(work / "tivo-root"), HasSubstr("<TiVoContainer>"));
    EXPECT_EQ(status("tivo-song"), "200");
    EXPECT_TRUE(fileText(work / "tivo-song") == original) << "tivo-song differs from the song file";
    EXPECT_EQ(status("audio-query"), "200");
    EXPECT_EQ(status("audio-path"), "200");
    EXPECT_TRUE(fileText(work / "audio-path") == original)
        << "audio-path differs from the song file";

    // A remote program writes with the key, and only with it.
    EXPECT_EQ(status("write-none"), "403");
    EXPECT_EQ(status("write-wrong"), "403");
    EXPECT_EQ(status("write-key"), "200");
    EXPECT_EQ(fileText(work / "write-key"), "1\n");
    EXPECT_EQ(fileText(work / "lyrics-key"), "1\n");
    EXPECT_EQ(fileText(work / "rating-after"), "2\n");
    EXPECT_EQ(fileText(work / "lyrics-after"), "From the remote");
    EXPECT_EQ(status("play-key"), "200");
    EXPECT_THAT(printed, HasSubstr("\nplay " + files[1].string() + "\n"));
}

} // namespace
} // namespace sonavix::test
