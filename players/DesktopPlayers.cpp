/*
 * Finds the installed desktop applications that play audio files and starts one with a file.
 * findDesktopPlayers goes through the application folders in order of precedence, collectEntries
 * gives each entry an id that the first folder claims, and readPlayerEntry refuses entries that do
 * not qualify. A command line passes two layers in a fixed order: unescapeValue undoes the string
 * escapes, then parseExec splits the words and judges the quoting. The check while listing and the
 * expansion at the start both use parseExec, so they follow the same rules.
 */
#include "players/DesktopPlayers.h"

#include "library/text/Encodings.h"
#include "platform/Text.h"
#include "players/OtherPrograms.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace sonavix {

namespace {

namespace fs = std::filesystem;

// Entries larger than this are no application entries.
constexpr std::uintmax_t kMaxEntrySize = 256 * 1024;

std::string trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

// The escapes of a string value: \s \n \t \r \\; any other backslash stays as it is, for the
// command line's own quoting to judge.
std::string unescapeValue(std::string_view value)
{
    // Each escape is undone once, from left to right: the value "a\\sb" gives "a\sb" and not a
    // backslash and a blank, because both backslashes are consumed together. A lone backslash at
    // the end is kept.
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        switch (const char next = value[i + 1]) {
        case 's':
            out += ' ';
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        case '\\':
            out += '\\';
            break;
        default:
            out += '\\';
            out += next;
            break;
        }
        ++i;
    }
    return out;
}

// The keys of the "[Desktop Entry]" group, unlocalised ones only, raw values.
std::map<std::string, std::string> readEntryGroup(const std::string& path)
{
    // Stays empty when the file is missing, too large or starts with another group;
    // readPlayerEntry then finds no Type and refuses the entry.
    std::map<std::string, std::string> keys;
    std::error_code error;
    const auto size = fs::file_size(path, error);
    if (error || size > kMaxEntrySize)
        return keys;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    bool inGroup = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line.front() == '#')
            continue;
        if (line.front() == '[') {
            // Only the first group can be the entry's own.
            if (inGroup || line != "[Desktop Entry]")
                break;
            inGroup = true;
            continue;
        }
        // Keys before the first group header and lines without '=' are passed over rather than
        // ending the read.
        const size_t equals = line.find('=');
        if (!inGroup || equals == std::string::npos)
            continue;
        std::string key = trimmed(std::string_view(line).substr(0, equals));
        // A localised key carries its language in brackets, as in "Name[de]", and must not stand
        // in for the plain one.
        if (key.find('[') != std::string::npos)
            continue;
        // try_emplace keeps the first value when a key is repeated. Only the first '=' splits the
        // line, so a value may hold more of them.
        keys.try_emplace(std::move(key), trimmed(std::string_view(line).substr(equals + 1)));
    }
    return keys;
}

std::string valueOf(const std::map<std::string, std::string>& keys, const std::string& key)
{
    // A missing key and an empty value look the same to the callers, which treat both as not set.
    const auto found = keys.find(key);
    return found == keys.end() ? std::string() : found->second;
}

bool isExecutableFile(const std::string& path)
{
    struct stat info {};
    // Folders usually carry the execute permission too, so the check for a regular file is needed
    // besides access.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

bool isAudioType(std::string_view type)
{
    // "audio/" is 6 characters long, so the bare prefix without a subtype does not count.
    return type.starts_with("audio/") && type.size() > 6;
}

bool listsAudio(std::string_view types)
{
    // For "text/plain;audio/mpeg;" the first piece fails and the second ends the search with true.
    // The semicolon at the end only leaves an empty rest, which stops the loop.
    while (!types.empty()) {
        const size_t semicolon = types.find(';');
        if (isAudioType(trimmed(types.substr(0, semicolon))))
            return true;
        if (semicolon == std::string_view::npos)
            break;
        types.remove_prefix(semicolon + 1);
    }
    return false;
}

// One word of a command line: literal text, or a field code standing alone.
struct ExecWord {
    std::string text;
    char code = 0;
};

bool isReservedOutsideQuotes(char c)
{
    // The double quote and '%' are not in this list because parseExec handles them itself, one
    // before and one after this test.
    return std::string_view("'\\><~|&;$*?#()`").find(c) != std::string_view::npos;
}

// Splits a command line into words, or gives nothing when it breaks a quoting or field code rule.
// The line: play "my list" %U becomes the literals "play" and "my list" and the code 'U'. Codes
// stay unexpanded, so execTakesFile can look for them without having a file.
std::optional<std::vector<ExecWord>> parseExec(std::string_view exec)
{
    std::vector<ExecWord> words;
    std::string word;
    bool inWord = false;
    bool hasLiteral = false; // text or quotes, so that "" is an empty word
    char code = 0;           // the field code that is the whole word
    int fileCodes = 0;
    // A word made only of dropped codes, such as "%d", has neither a code nor a literal and adds
    // nothing, whereas a quoted "" adds an empty argument.
    const auto endWord = [&] {
        if (code != 0)
            words.push_back({{}, code});
        else if (hasLiteral)
            words.push_back({word, 0});
        word.clear();
        inWord = hasLiteral = false;
        code = 0;
    };
    for (size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord)
                endWord();
            continue;
        }
        // A code must be the whole word, so "%f.mp3" is refused here; the opposite case,
        // "--file=%f", is refused where the code is read.
        if (code != 0)
            return std::nullopt; // something follows a code in the same word
        inWord = true;
        if (c == '"') {
            hasLiteral = true;
            // Runs until the closing quote and leaves i on it, for the outer loop to step past. An
            // unclosed quote reaches the end of the text and fails. Blanks in between go into the
            // word.
            for (++i;; ++i) {
                if (i >= exec.size())
                    return std::nullopt;
                const char q = exec[i];
                if (q == '"')
                    break;
                if (q == '\\') {
                    // Inside quotes a backslash may only precede a double quote, a backtick, '$'
                    // or another backslash, and the character after it is taken literally.
                    if (i + 1 >= exec.size() ||
                        std::string_view("\"`$\\").find(exec[i + 1]) == std::string_view::npos)
                        return std::nullopt;
                    word += exec[++i];
                } else if (q == '%') {
                    // Codes have no place inside quotes; only the escaped '%' has.
                    if (i + 1 >= exec.size() || exec[i + 1] != '%')
                        return std::nullopt;
                    word += '%';
                    ++i;
                } else {
                    word += q;
                }
            }
            continue;
        }
        if (isReservedOutsideQuotes(c))
            return std::nullopt;
        if (c != '%') {
            hasLiteral = true;
            word += c;
            continue;
        }
        // A '%' with nothing after it is an error, and the check keeps the next read inside the
        // text.
        if (i + 1 >= exec.size())
            return std::nullopt;
        const char letter = exec[++i];
        if (letter == '%') {
            hasLiteral = true;
            word += '%';
        } else if (std::string_view("dDnNvm").find(letter) != std::string_view::npos) {
            // deprecated: dropped
        } else if (std::string_view("fFuUick").find(letter) != std::string_view::npos) {
            if (hasLiteral)
                return std::nullopt; // a code inside a longer word
            code = letter;
            // Only the four file codes are counted, so %i, %c and %k may stand beside one of them,
            // but "%f %U" is refused.
            if (std::string_view("fFuU").find(letter) != std::string_view::npos && ++fileCodes > 1)
                return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    // The last word has no blank after it to end it.
    if (inWord)
        endWord();
    // The first word names the program, so it must be literal text that is not empty; a line
    // starting with a code or with "" is refused.
    if (words.empty() || words.front().code != 0 || words.front().text.empty())
        return std::nullopt;
    return words;
}

void collectEntries(const fs::path& folder, const fs::path& base, std::set<std::string>& claimed,
                    std::vector<DesktopPlayer>& players, int depth)
{
    std::error_code error;
    fs::directory_iterator it(folder, error);
    // A folder that does not exist is simply skipped. The depth limit ends the descent when a
    // linked folder leads back to one of its parents, because is_directory follows links.
    if (error || depth > 8)
        return;
    std::vector<fs::directory_entry> entries;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error)
            break;
        entries.push_back(*it);
    }
    // The order of a directory listing is not fixed. Sorting makes the same entry win each time
    // when two paths give one id, as "a/b.desktop" and "a-b.desktop" do.
    std::sort(entries.begin(), entries.end());
    for (const fs::directory_entry& entry : entries) {
        std::error_code kindError;
        if (entry.is_directory(kindError)) {
            collectEntries(entry.path(), base, claimed, players, depth + 1);
            continue;
        }
        if (entry.path().extension() != ".desktop")
            continue;
        // The id comes from the path below the base folder: "kde/foo.desktop" becomes
        // "kde-foo.desktop". That is why base is passed down unchanged through the recursion.
        std::string id = entry.path().lexically_relative(base).string();
        std::replace(id.begin(), id.end(), '/', '-');
        // The first folder that has an id decides it, even when its entry is no player.
        if (!claimed.insert(id).second)
            continue;
        // The set holds its own copy of the id, so this one can be moved away.
        if (auto player = readPlayerEntry(entry.path().string(), std::move(id)))
            players.push_back(std::move(*player));
    }
}

} // namespace

std::vector<std::string> applicationFolders()
{
    std::vector<std::string> folders;
    // Relative and empty folders are dropped here, which also covers empty pieces of the list, as
    // in "/usr/share::/opt".
    const auto add = [&](std::string_view folder) {
        if (!folder.empty() && folder.front() == '/')
            folders.push_back(std::string(folder) + "/applications");
    };
    // The user's own folder comes first because collectEntries lets the earliest folder decide an
    // id; an entry there replaces or hides a system one.
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && *dataHome) {
        add(dataHome);
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        add(std::string(home) + "/.local/share");
    }
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    std::string_view dirs = dataDirs && *dataDirs ? dataDirs : "/usr/local/share:/usr/share";
    while (true) {
        const size_t colon = dirs.find(':');
        // Without a colon, substr takes the whole rest, so the last folder is added before the
        // loop ends.
        add(dirs.substr(0, colon));
        if (colon == std::string_view::npos)
            break;
        dirs.remove_prefix(colon + 1);
    }
    return folders;
}

std::optional<DesktopPlayer> readPlayerEntry(const std::string& path, std::string id)
{
    const std::map<std::string, std::string> keys = readEntryGroup(path);
    if (valueOf(keys, "Type") != "Application" || valueOf(keys, "Hidden") == "true" ||
        valueOf(keys, "Terminal") == "true" || !listsAudio(valueOf(keys, "MimeType")))
        return std::nullopt;
    const std::string tryExec = unescapeValue(valueOf(keys, "TryExec"));
    // A TryExec with a full path is checked directly, any other is searched on the path. An entry
    // whose program is not installed is refused.
    if (!tryExec.empty() &&
        !(tryExec.front() == '/' ? isExecutableFile(tryExec) : !findOnPath(tryExec).empty()))
        return std::nullopt;
    DesktopPlayer player;
    player.id = std::move(id);
    player.exec = unescapeValue(valueOf(keys, "Exec"));
    player.name = utf8ToWide(unescapeValue(valueOf(keys, "Name")));
    player.icon = unescapeValue(valueOf(keys, "Icon"));
    player.entryPath = path;
    // Checked after unescaping, since parseExec expects the string escapes to be gone already. An
    // entry without a name could not be shown or sorted sensibly.
    if (player.name.empty() || !execTakesFile(player.exec))
        return std::nullopt;
    return player;
}

std::vector<DesktopPlayer> findDesktopPlayers()
{
    // Shared by all the folders, so that an id claimed in one is passed over in those after it.
    std::set<std::string> claimed;
    std::vector<DesktopPlayer> players;
    for (const std::string& folder : applicationFolders())
        collectEntries(folder, folder, claimed, players, 0);
    std::sort(players.begin(), players.end(), [](const DesktopPlayer& a, const DesktopPlayer& b) {
        // Equal names fall back on the id, which is unique in this list, so the order is the same
        // on every run.
        return a.name != b.name ? a.name < b.name : a.id < b.id;
    });
    return players;
}

bool execTakesFile(std::string_view exec)
{
    // A command line that does not parse counts as taking no file. The codes %i, %c and %k do not
    // count either, as they carry nothing about the file.
    const auto words = parseExec(exec);
    return words && std::any_of(words->begin(), words->end(), [](const ExecWord& w) {
               return w.code == 'f' || w.code == 'F' || w.code == 'u' || w.code == 'U';
           });
}

std::string fileAddress(std::string_view path)
{
    // An empty or relative path comes back unchanged, so expandExec can still drop an empty one.
    if (path.empty() || path.front() != '/')
        return std::string(path);
    return "file://" + encodeUrlPath(path);
}

std::optional<std::vector<std::string>> expandExec(std::string_view exec, const ExecTarget& target)
{
    const auto words = parseExec(exec);
    if (!words)
        return std::nullopt;
    std::vector<std::string> argv;
    // A code without a value adds no argument at all, rather than an empty one that the program
    // might take for a file name.
    const auto addIfSet = [&](const std::string& value) {
        if (!value.empty())
            argv.push_back(value);
    };
    for (const ExecWord& word : *words) {
        switch (word.code) {
        case 0:
            // Each word becomes one argument, with no second splitting: with the file "/m/a
            // b.mp3", "play %f" gives exactly two arguments, blank included. Empty literals are
            // kept.
            argv.push_back(word.text);
            break;
        case 'f':
        case 'F':
            addIfSet(target.file);
            break;
        case 'u':
        case 'U':
            addIfSet(fileAddress(target.file));
            break;
        case 'i':
            if (!target.icon.empty()) {
                argv.push_back("--icon");
                argv.push_back(target.icon);
            }
            break;
        case 'c':
            addIfSet(target.name);
            break;
        case 'k':
            addIfSet(target.entryPath);
            break;
        default:
            return std::nullopt;
        }
    }
    return argv;
}

bool startDesktopPlayer(const DesktopPlayer& player, std::string_view file)
{
    // The target's values are matched by position, so their order here must follow the fields of
    // ExecTarget. When the command line does not parse, nothing is run and the result is false.
    const auto argv = expandExec(
        player.exec, {std::string(file), wideToUtf8(player.name), player.icon, player.entryPath});
    return argv && runCommandLine(*argv);
}

} // namespace sonavix
