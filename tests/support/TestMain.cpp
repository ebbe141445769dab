// Every test run gets a fresh, empty data folder in SONAVIX_HOME, removed afterwards, so
// no test can read or damage a real user's files.
#include <cstdlib>
#include <filesystem>
#include <gmock/gmock.h>
#include <string>

int main(int argc, char** argv)
{
    testing::InitGoogleMock(&argc, argv);
    std::string pattern = (std::filesystem::temp_directory_path() / "sonavix-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        perror("mkdtemp");
        return 2;
    }
    setenv("SONAVIX_HOME", pattern.c_str(), 1);
    int result = RUN_ALL_TESTS();
    std::error_code ignored;
    std::filesystem::remove_all(pattern, ignored);
    return result;
}
