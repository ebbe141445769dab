#pragma once

#include "library/core/ApplicationLog.h"
#include "platform/DataFolder.h"
#include "server/ServerClient.h"
#include "server/ServerConnection.h"

#include <chrono>
#include <fstream>
#include <gmock/gmock.h>
#include <sstream>
#include <string>

namespace sonavix::test {

// Every server test has settings of its own as at start-up (no hosts, no proxy) with short
// socket waits, a client over them (no kept-open connections) and an empty diagnostics log.
class ServerTest : public testing::Test {
protected:
    void SetUp() override
    {
        settings.setTimeouts(std::chrono::milliseconds(3000), std::chrono::milliseconds(6000));
        setLogPathToDataFolder();
        std::ofstream(dataFilePath("log.txt"), std::ios::trunc);
        std::ofstream(dataFilePath("connection.txt"), std::ios::trunc);
    }
    void TearDown() override { applicationLog().errorLogging = false; }

    static std::string readDataFile(const std::string& name)
    {
        std::ifstream in(dataFilePath(name));
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static std::string diagnostics() { return readDataFile("log.txt"); }
    static std::string connectionLog() { return readDataFile("connection.txt"); }

    ServerSettings settings;
    LibrarySettings librarySettings;
    ServerClient client{settings, librarySettings};
};

} // namespace sonavix::test
