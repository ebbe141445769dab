#pragma once

#include "tests/support/RunProgram.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace sonavix::test {

// Mutagen of the system's Python, whatever python3 comes first on PATH.
inline constexpr const char* kSystemPython = "/usr/bin/python3";

// A program's standard output; a failed run fails the test.
inline std::string run(const std::vector<std::string>& argv)
{
    std::string out;
    const int status = runProgram(argv, &out);
    EXPECT_EQ(status, 0) << argv[0] << " " << (argv.size() > 1 ? argv[1] : "");
    return out;
}

// The text's lines, without their line ends.
inline std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The container's tags as ffprobe lists them, by ffprobe's names (one line each).
inline std::map<std::string, std::string> ffprobeTags(const std::filesystem::path& path)
{
    const std::string out = run({"ffprobe", "-v", "error", "-show_entries", "format_tags", "-of",
                                 "default=nw=1", path.string()});
    std::map<std::string, std::string> tags;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.starts_with("TAG:") && line.find('=') != std::string::npos)
            tags[line.substr(4, line.find('=') - 4)] = line.substr(line.find('=') + 1);
    }
    return tags;
}

// "MD5=..." of the decoded audio.
inline std::string audioMd5(const std::filesystem::path& path)
{
    return run({"ffmpeg", "-v", "error", "-i", path.string(), "-map", "0:a", "-f", "md5", "-"});
}

} // namespace sonavix::test
