// The TiVo service's announcement as another program on the network browses it: vxserve,
// a private system bus and an Avahi daemon of their own in a network namespace that has
// only loopback, avahi-browse looking for "_tivo_servemedia._tcp" while the server runs and
// after it stopped. Nothing leaves the namespace; the machine's own daemons are not touched.
#include "library/Library.h"
#include "platform/Text.h"
#include "tests/library/SongMaker.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"
#include "web/TiVoService.h"

#include <fstream>
#include <gmock/gmock.h>
#include <sstream>

namespace sonavix::test {
namespace {

using testing::HasSubstr;

// Runs inside "unshare -n -m": $1 vxserve, $2 the cache, $3 the work folder. /run becomes a
// tmpfs of the namespace, so the bus socket and the daemon's files are private. Writes
// "while" (the browse while vxserve runs) with its "port", "both" (the browse while a second
// server of the same name runs too) with "port2", and "after" (the browse after both stopped).
constexpr std::string_view kScript = R"(set -u
vxserve=$1 cache=$2 work=$3
ip link set lo up
mount -t tmpfs tmpfs /run
mkdir -p /run/dbus /run/avahi-daemon
dbus-daemon --config-file="$work/bus.conf" --nofork --nopidfile & bus=$!
i=0; while [ ! -S /run/dbus/system_bus_socket ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i+1)); done
avahi-daemon -f "$work/avahi.conf" --no-drop-root --no-chroot --no-rlimits >"$work/avahi.log" 2>&1 & avahi=$!
i=0; while ! avahi-browse -atp >/dev/null 2>&1 && [ $i -lt 100 ]; do sleep 0.1; i=$((i+1)); done
# "--tivobeacon" as the program's "-tivobeacon": without a beacon, Avahi announces all the same.
"$vxserve" "$cache" --port 0 --tivobeacon >"$work/vx.out" 2>"$work/vx.err" & vx=$!
i=0; while ! grep -q '^listening on port' "$work/vx.out" && [ $i -lt 100 ]; do sleep 0.1; i=$((i+1)); done
sed -n 's/^listening on port //p' "$work/vx.out" >"$work/port"
port=$(cat "$work/port")
i=0
while [ $i -lt 50 ]; do
  avahi-browse -rpt _tivo_servemedia._tcp >"$work/while" 2>/dev/null
  grep -q "^=.*;$port;" "$work/while" && break
  sleep 0.2; i=$((i+1))
done
# A second server under the same name gets the next free one.
"$vxserve" "$cache" --port 0 >"$work/vx2.out" 2>/dev/null & vx2=$!
i=0; while ! grep -q '^listening on port' "$work/vx2.out" && [ $i -lt 100 ]; do sleep 0.1; i=$((i+1)); done
sed -n 's/^listening on port //p' "$work/vx2.out" >"$work/port2"
port2=$(cat "$work/port2")
i=0
while [ $i -lt 50 ]; do
  avahi-browse -rpt _tivo_servemedia._tcp >"$work/both" 2>/dev/null
  grep -q "^=.*;$port2;" "$work/both" && break
  sleep 0.2; i=$((i+1))
done
kill -TERM $vx2 $vx; wait $vx2 $vx
i=0
while [ $i -lt 50 ]; do
  avahi-browse -rpt _tivo_servemedia._tcp >"$work/after" 2>/dev/null
  grep -q "Sonavix" "$work/after" || break
  sleep 0.2; i=$((i+1))
done
kill -TERM $avahi $bus
wait
)";

constexpr std::string_view kBusConfig = R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=/run/dbus/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
)";

constexpr std::string_view kAvahiConfig = R"([server]
use-ipv4=yes
use-ipv6=no
allow-interfaces=lo
enable-dbus=yes
ratelimit-interval-usec=0
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
[reflector]
enable-reflector=no
)";

std::string readFile(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(TiVoAnnouncement, BrowsedWhileTheServerRunsAndGoneAfter)
{
    for (const char* tool : {"unshare", "ip", "dbus-daemon", "avahi-daemon", "avahi-browse"}) {
        if (!programOnPath(tool))
            GTEST_SKIP() << tool << " is missing (scripts/install-deps installs it)";
    }
    if (runProgram({"unshare", "-n", "-m", "true"}, nullptr, {}, 10) != 0)
        GTEST_SKIP() << "this machine does not permit network and mount namespaces (unshare -n -m)";

    TempDir dir;
    Library library;
    addSong(library, {.path = u"/nonexistent-sonavix/a.mp3"});
    std::string cache = (dir / "library.vxlib").string();
    ASSERT_TRUE(library.save(utf8ToWide(cache)));
    std::string work = dir.path().string();
    std::ofstream(work + "/run.sh") << kScript;
    std::ofstream(work + "/bus.conf") << kBusConfig;
    std::ofstream(work + "/avahi.conf") << kAvahiConfig;

    ASSERT_EQ(
        runProgram({"unshare", "-n", "-m", "sh", work + "/run.sh", SONAVIX_VXSERVE, cache, work},
                   nullptr, {}, 90),
        0);
    std::string port = readFile(work + "/port");
    ASSERT_FALSE(port.empty()) << readFile(work + "/vx.err");
    port = port.substr(0, port.find('\n'));
    // avahi-browse -p writes a blank of a name as "\032", a "#" as "\035".
    std::string name = "Sonavix\\032Mixer\\032on\\032" + computerName();
    std::string seen = readFile(work + "/while");
    EXPECT_THAT(seen, HasSubstr(";" + name + ";_tivo_servemedia._tcp;local;"))
        << readFile(work + "/avahi.log");
    EXPECT_THAT(seen, HasSubstr(";" + port + ";")) << seen;
    std::string port2 = readFile(work + "/port2");
    port2 = port2.substr(0, port2.find('\n'));
    std::string both = readFile(work + "/both");
    EXPECT_THAT(both, HasSubstr(";" + name + "\\032\\0352;_tivo_servemedia._tcp;local;")) << both;
    EXPECT_THAT(both, HasSubstr(";" + port2 + ";")) << both;
    EXPECT_THAT(readFile(work + "/after"), testing::Not(HasSubstr("Sonavix")));
}

} // namespace
} // namespace sonavix::test
