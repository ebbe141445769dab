#pragma once

// What the vxdialogs commands share: the output of texts on one line, the reading of TEXT
// arguments and the questions answered from the command line.
#include "controller/ClientDialogs.h"
#include "controller/MusicClient.h"
#include "controller/Preferences.h"
#include "platform/Text.h"

#include <QApplication>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sonavix::vxdialogs {

inline std::string out(std::u16string_view text)
{
    std::string escaped;
    for (const char c : wideToUtf8(text)) {
        if (c == '\n')
            escaped += "\\n";
        else if (c == '\r')
            escaped += "\\r";
        else
            escaped += c;
    }
    return escaped;
}

inline std::u16string unescape(std::string_view text)
{
    return utf8ToWide(unescapeLineBreaks(text));
}

inline void say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
}

inline bool parseInt(const std::string& text, int& value)
{
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = std::stoi(text);
    return true;
}

inline std::string trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The next script line from standard input (a carriage return before its end dropped), split
// into its first word and the rest after one blank; false at the end of the input.
inline bool readCommand(std::string& line, std::string& command, std::string& rest)
{
    if (!std::getline(std::cin, line))
        return false;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    const size_t blank = line.find(' ');
    command = line.substr(0, blank);
    rest = blank == std::string::npos ? "" : line.substr(blank + 1);
    return true;
}

// Questions answered by the command line; everything printed as it happens.
class ToolDialogs : public HeadlessClientDialogs {
public:
    bool yes = false;
    void showMessage(std::u16string_view text, std::u16string_view, bool*) override
    {
        say("message: " + out(text));
    }
    int showLongMessage(std::u16string_view heading, std::u16string_view richText,
                        std::u16string_view, std::u16string_view, bool) override
    {
        say("message: " + out(std::u16string(heading) + u"\n" + std::u16string(richText)));
        return 1;
    }
    bool askYesNo(std::u16string_view question) override
    {
        say("question: " + out(question));
        return yes;
    }
};

// The options after the dialog's name: --yes and --window, then the positional arguments.
struct ToolOptions {
    bool yes = false;
    bool window = false;
    std::vector<std::string> positional;
};

// False for an option before the first positional argument that is neither.
inline bool parseToolOptions(int argc, char** argv, ToolOptions& options)
{
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--yes")
            options.yes = true;
        else if (arg == "--window")
            options.window = true;
        else if (arg.size() > 1 && arg[0] == '-' && options.positional.empty())
            return false;
        else
            options.positional.push_back(arg);
    }
    return true;
}

// The application that the real dialogs need; none without --window.
inline std::unique_ptr<QApplication> toolApplication(const ToolOptions& options)
{
    static int qtArgc = 1;
    static char name[] = "vxdialogs";
    static char* qtArgv[] = {name, nullptr};
    return options.window ? std::make_unique<QApplication>(qtArgc, qtArgv) : nullptr;
}

// The user's preferences file of the data folder: the dialogs' settings (the pattern
// histories, the options, the search panel's) come from it before the library opens and go
// back when the tool ends, as the program's would.
inline void loadToolPreferences(MusicClient& client)
{
    client.preferencesFile().loadPreferences();
}
inline void saveToolPreferences(MusicClient& client)
{
    if (!client.preferencesFile().savePreferencesSafely())
        std::fprintf(stderr, "vxdialogs: the preferences could not be saved\n");
}

// The search panel, the chooser and the message list (vxdialogs_search.cpp); 2 for wrong
// usage.
int runListDialogs(const std::string& dialog, int argc, char** argv);

// The lines of the usage text that the dialogs' own files give (vxdialogs_autotag.cpp,
// vxdialogs_options.cpp, vxdialogs_search.cpp); vxdialogs.cpp puts the whole text together.
extern const char kAutoTagUsage[];
extern const char kOptionsUsage[];
extern const char kListDialogsUsage[];
// Prints the whole usage text on standard error; 2, the status of wrong usage.
int usage();

} // namespace sonavix::vxdialogs
