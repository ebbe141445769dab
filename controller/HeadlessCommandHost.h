#pragma once

#include "controller/CommandHost.h"

#include <string>
#include <vector>

namespace sonavix {

// The command host without a window, for tests and the developer tools: the window's state is
// plain data, and every call is kept as one line ("show-pane tree 1", "search-panel 2",
// "edit-tags 3 advanced", ...). The filter editor answers filterAccepted.
class HeadlessCommandHost : public CommandHost {
public:
    WindowState window;
    bool filterAccepted = false;
    std::vector<std::string> calls;

    WindowState windowState() const override { return window; }
    void showDropDownMenu(MainButton menuButton) override;
    void showPaneMenu(NotifyPane pane, int row) override;
    void setButtonEnabled(MainButton button, bool enabled) override;
    void showPane(WindowPane pane, bool shown) override;
    void showTipOfTheDay() override;
    void closeWindow() override;
    void chooseSkin() override;
    void chooseLanguage() override;
    void typeAhead(NotifyPane pane, TypeAheadStep step) override;
    void moveFocus(NotifyPane from, bool backwards) override;
    void selectRows(NotifyPane pane, RowSelection which) override;
    void showAbout() override;
    void openOptions() override;
    void openSearchPanel(SearchKind kind) override;
    bool editFilter(SongFilter& filter, FilterEdit mode) override;
    void listCustomFilter() override;
    void editTags(const std::vector<Song*>& songs, bool advanced) override;
    void organiseFiles(const std::vector<Song*>& songs) override;
    void editDeviceProperties(Library& library) override;
};

} // namespace sonavix
