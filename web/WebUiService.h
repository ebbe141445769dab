#pragma once

#include "web/HttpService.h"
#include "web/WebUiNavigation.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace sonavix {

class SongPlayer;

// A skin's settings from its "config.txt".
struct SkinSettings {
    std::string skin;
    std::string bgcolor;
    std::string bgimage;
    bool shownumbers = false;
    bool doublemode = false;
    bool title = false;
    int gap = 0;
    int height = 0;
    int rows = 0;
    int maxlen = 256;
    // Modification time (ns since 1970) of "config.txt" at its last read; 0 none.
    int64_t loadedTime = 0;
};

// A request target cut into its decoded path and arguments.
struct WebUiUrl {
    std::string path;
    std::vector<std::string> args;
};

// The web pages for the browsers of network players: "/webui/COMMAND?player=SKIN" moves the
// shared navigation and answers the page drawn in the skin's style; "/webui/src/SKIN/FILE"
// hands out the skins' files from the web UI folder. Text is UTF-8 throughout.
class WebUiService : public HttpService {
public:
    bool accepts(std::string path) override;
    bool handle(SVServer& server, std::string path, HttpExchange& exchange,
                std::atomic<bool>* stopFlag) override;
    std::string statusLink() override;
    void started(SVServer& server) override;
    void stopped() override;
    std::u16string name() override;

    // Sets the folder (ending in '/'), the player of "play" (none: "play" does nothing) and
    // the devices whose network player the pages use (none: no player).
    void setUp(std::string folder, SongPlayer* player, const DeviceRegistry* devices = nullptr);

    // False for the server's 500 answer.
    bool dispatch(SVServer& server, const std::string& path, HttpExchange& exchange);

    static WebUiUrl splitUrl(std::string_view request);
    // The links to the installed skins' start pages; empty when the folder cannot be listed.
    std::string listSkins() const;
    // The skin's settings, read again when its "config.txt" changed. Only skins whose folder
    // exists are remembered; others get the defaults.
    SkinSettings getSkinSettings(const std::string& skin);
    // False, leaving the settings as they were, when the file cannot be opened.
    static bool loadSkinConfig(SkinSettings& settings, const std::string& file);
    static void parseSkinConfig(SkinSettings& settings, std::string_view text);
    static std::string renderPage(const std::vector<WebMenuEntry*>& shown, int cursor,
                                  const SkinSettings& settings);
    static void sendPage(HttpAnswer& answer, const std::vector<WebMenuEntry*>& shown, int cursor,
                         const SkinSettings& settings);
    // A skin file under "src/"; false when it is refused or cannot be read.
    bool fileAnswer(std::string_view rest, HttpAnswer& answer) const;

    const std::string& folder() const { return folder_; }
    WebUiState& state() { return state_; }

private:
    std::string folder_;
    SongPlayer* player_ = nullptr;
    const DeviceRegistry* devices_ = nullptr;
    WebUiState state_;
    std::map<std::string, SkinSettings> skinSettingsCache_;
};

} // namespace sonavix
