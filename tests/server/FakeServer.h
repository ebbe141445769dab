/*
 * Runs a Python script as a background program and takes the TCP port from the first line it
 * prints. The constructor prepares the files and the command line, and requests() reads back what
 * the program has recorded so far.
 */
#pragma once

// The fake music server (tests/jobs/fake_music_server.py) run for one test.

#include "tests/support/BackgroundProgram.h"
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace sonavix::test {

inline const std::string kFakeServer =
    std::string(SONAVIX_SERVER_TESTS_DIR) + "/fake_music_server.py";

inline std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The fake server, started with the options given; port() is 0 when it did not start.
class FakeServer {
public:
    explicit FakeServer(std::vector<std::string> options, const std::string& script = "")
    {
        std::vector<std::string> argv{"python3", kFakeServer, "--record",
                                      (folder_ / "requests.jsonl").string()};
        if (!script.empty()) {
            // The unnamed stream closes with this statement, so the script is complete on disk
            // before the program starts.
            std::ofstream(folder_ / "script.json") << script;
            argv.insert(argv.end(), {"--script", (folder_ / "script.json").string()});
        }
        argv.insert(argv.end(), options.begin(), options.end());
        // An empty or non-numeric first line also gives port 0, through atoi.
        if (program_.start(argv))
            port_ = static_cast<uint16_t>(std::atoi(program_.firstLine().c_str()));
    }
    uint16_t port() const { return port_; }
    std::string requests() const { return readFile(folder_ / "requests.jsonl"); }

private:
    // Declared before program_ and so destroyed after it: the folder outlasts the program writing
    // there.
    TempDir folder_;
    BackgroundProgram program_;
    uint16_t port_ = 0;
};

} // namespace sonavix::test
