#include "ui/DialogWindows.h"

#include "controller/BrowsePanes.h"
#include "controller/CommandLine.h"
#include "controller/LibrarySearch.h"
#include "controller/MusicClient.h"
#include "controller/Preferences.h"
#include "dialogs/ChooserDialog.h"
#include "dialogs/MessageListDialog.h"
#include "dialogs/QtClientDialogs.h"
#include "dialogs/SearchPanel.h"
#include "ui/MainWindow.h"

namespace sonavix {

namespace {

// The panel's remembered place and switch go back to the preferences whenever they change.
void keepInPreferences(SearchPanel& panel, StoredLayout& layout)
{
    layout.restrictSearchToGenres = panel.restrictToGenres();
    layout.searchPanelX = panel.rememberedDx;
    layout.searchPanelY = panel.rememberedDy;
    layout.searchPanelWidth = panel.rememberedWidth;
    layout.searchPanelHeight = panel.rememberedHeight;
}

} // namespace

void installDialogWindows(QtClientDialogs& dialogs, MainWindow& window, MusicClient& client)
{
    // One of each for the program's run. They are never deleted: the controller's removal hooks
    // may still reach the panel from a finishing worker while the program shuts down.
    auto* chooser = new ChooserDialog(window.skin());
    auto* messageList = new MessageListDialog(window.skin());
    auto* searchPanel = new SearchPanel(window.skin(), &window);

    dialogs.windows.client = &client;
    dialogs.windows.chooseFromList =
        [chooser](QWidget* owner, std::u16string_view prompt,
                  const std::vector<std::u16string>& items,
                  std::u16string_view current) -> std::optional<std::u16string> {
        if (!chooser->choose(owner, items, std::u16string(current), std::u16string(prompt)))
            return std::nullopt;
        return chooser->getChoice();
    };
    dialogs.windows.enterName =
        [messageList](QWidget* owner, std::u16string_view prompt,
                      const std::vector<std::u16string>& lines) -> std::optional<std::u16string> {
        if (!messageList->show(owner, std::u16string(prompt), lines))
            return std::nullopt;
        return messageList->enteredText();
    };

    SearchPanel& panel = *searchPanel;
    StoredLayout& layout = client.preferencesFile().preferences().layout;
    panel.multiscreen = client.options().multiscreen;
    panel.setRestrictToGenres(layout.restrictSearchToGenres);
    panel.rememberedDx = layout.searchPanelX;
    panel.rememberedDy = layout.searchPanelY;
    panel.rememberedWidth = layout.searchPanelWidth;
    panel.rememberedHeight = layout.searchPanelHeight;
    panel.onRemembered = [&panel, &layout] { keepInPreferences(panel, layout); };
    // an open panel is saved where it stands; a closed one as it was remembered at its close
    client.preferencesFile().preferences().measureSearchPanel =
        [&panel]() -> std::optional<WindowRect> {
        if (!panel.isVisible() || panel.isMinimized())
            return std::nullopt;
        return WindowRect{panel.x(), panel.y(), panel.width(), panel.height()};
    };
    panel.actions.runSearch = [&client](bool restrict) { client.search().runSearch(restrict); };
    panel.actions.showSelection = [&client] { client.search().showSearchSelection(); };
    panel.actions.showSelectionOnly = [&client] { client.search().showSearchSelectionOnly(); };
    panel.actions.similarArtists = [&client](ProfileMeasure& measure) {
        client.panes().showSimilarArtistsInPanel(measure);
    };
    panel.actions.similarAlbums = [&client](ProfileMeasure& measure) {
        client.panes().showSimilarAlbumsInPanel(measure);
    };
    dialogs.windows.searchPanel = &panel;
    // the window's search commands open the panel, which moves, snaps and sizes with it
    window.setSearchPanel(&panel);
}

} // namespace sonavix
