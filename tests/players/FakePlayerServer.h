#pragma once

// The fake network players (tests/players/fake_players.py) run for one test on a port the
// test chose.

#include "tests/server/LoopbackServer.h"
#include "tests/support/BackgroundProgram.h"
#include "tests/support/Hex.h"
#include "tests/support/TempDir.h"

#include <fstream>
#include <string>
#include <vector>

namespace sonavix::test {

class FakePlayerServer {
public:
    // kind: "audiotron" or "slim"; replies as the script's --reply takes them.
    FakePlayerServer(const std::string& kind, const std::vector<std::string>& replies,
                     bool chunked = false)
        : port_(closedPort())
    {
        std::vector<std::string> argv{
            "python3",  std::string(SONAVIX_PLAYERS_TESTS_DIR) + "/fake_players.py",
            "--kind",   kind,
            "--port",   std::to_string(port_),
            "--record", (folder_ / "requests").string()};
        if (chunked)
            argv.push_back("--chunked");
        if (!replies.empty()) {
            argv.push_back("--reply");
            argv.insert(argv.end(), replies.begin(), replies.end());
        }
        ready_ = program_.start(argv) && program_.firstLine() == "ready";
    }

    bool ready() const { return ready_; }
    uint16_t port() const { return port_; }

    // The bytes of every request so far, in arrival order.
    std::vector<std::string> requests() const
    {
        std::vector<std::string> result;
        std::ifstream in(folder_ / "requests");
        for (std::string line; std::getline(in, line);) {
            const auto bytes = fromHex(line);
            result.emplace_back(bytes.begin(), bytes.end());
        }
        return result;
    }

private:
    TempDir folder_;
    BackgroundProgram program_;
    uint16_t port_;
    bool ready_ = false;
};

} // namespace sonavix::test
