// One good client beside many slow ones: requests per second of "ab -n 3000 -c 1" on the
// Active services page
//   good_client_alone             with no other peer
//   good_client_beside_1000_slow  while 1,000 connections from another address send their
//                                 requests a byte every 100 ms and reconnect when cut
// Each figure is reported as the counter "figure" with its unit as the label.
#include "bench/Smoke.h"
#include "bench/WebBench.h"
#include "tests/support/RunProgram.h"
#include "tests/web/SlowClients.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <optional>
#include <regex>
#include <string>

using namespace sonavix;
using namespace sonavix::bench;

namespace {

// Requests per second of one client; -1 when ab failed or a request failed.
double goodClientPerSecond(int slowPeers)
{
    BenchServer server(nullptr, {});
    if (!server.started())
        return -1;
    std::optional<test::SlowClients> slow;
    if (slowPeers > 0) {
        slow.emplace(server.port(), sized(slowPeers, 50), test::kOtherLoopback,
                     std::chrono::milliseconds(100), true);
    }
    std::string report;
    if (test::runProgram(
            {"ab", "-q", "-n", std::to_string(sized(3000, 100)), "-c", "1", server.url("/")},
            &report, {}, 300) != 0)
        return -1;
    std::smatch failed;
    if (!std::regex_search(report, failed, std::regex(R"(Failed requests:\s+0\b)")))
        return -1;
    std::smatch rate;
    if (!std::regex_search(report, rate, std::regex(R"(Requests per second:\s+([0-9.]+))")))
        return -1;
    return std::stod(rate[1]);
}

void good_client_alone(benchmark::State& state)
{
    report(state, goodClientPerSecond(0), "/s");
}

void good_client_beside_1000_slow(benchmark::State& state)
{
    report(state, goodClientPerSecond(1000), "/s");
}

} // namespace

BENCHMARK(good_client_alone)->Iterations(1)->UseManualTime();
BENCHMARK(good_client_beside_1000_slow)->Iterations(1)->UseManualTime();

BENCHMARK_MAIN();
