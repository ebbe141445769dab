#pragma once

#include "library/Library.h"
#include "library/MusicFolders.h"
#include "library/records/MusicSource.h"
#include "skin/rules/ButtonTable.h"
#include "skin/rules/FrameGeometry.h"

#include <array>
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sonavix {

class FolderWatchList;
class MusicClient;

// The options dialog's pages, as currentOptionsPage keeps them.
enum OptionsPage {
    kPageCrateful = 27,
    kPageGeneral = 28,
    kPageMix = 29,
    kPagePlayers = 30,
    kPagePlaylistView = 31,
    kPageServer = 32,
    kPageServices = 33,
    kPageShuffle = 34,
    kPageWatchFolders = 35,
};

// The page a stored number opens on: Mix for a number outside the pages and for Crateful
// while Crateful is switched off.
int normaliseOptionsPage(int page, bool cratefulEnabled);
// The chooser's pages in order; Watch Folders only while the folder watcher is enabled.
std::vector<int> optionsChooserPages(bool folderWatcherEnabled);
std::u16string optionsPageCaption(int page);

// The leading decimal integer of a number field (the first 63 characters read, blanks and
// a sign allowed in front, saturated at the int range); 0 when no number starts it.
int leadingInteger(std::u16string_view text);
// A port field: its leading integer when it lies in 1..65535; none otherwise (a port of 0
// would bind a random port, a larger one would wrap).
std::optional<int> parsePortField(std::u16string_view text);
// The proxy host as typed: the first 63 characters, less a leading lower-case "http://".
std::u16string proxyHostOfField(std::u16string_view text);

// The General page's priority box: -15 "Idle", -1 and -2 "Low (recommended)", 0 "Normal".
// The item of a priority (-1 for any other value) and the priority of an item.
int priorityItem(int priority);
int priorityOfItem(int item);
// The Shuffle radios stand Random, Smooth, Sawtooth, Jagged; the mode of each.
inline constexpr std::array<int, 4> kShuffleRadioModes{0, 2, 1, 3};
// The radio of a mode (-1 for none) and the mode of a radio.
int shuffleRadioOfMode(int mode);

// The player slots in the order the Players page offers them; "Default player" (-1) follows
// the installed ones.
inline constexpr std::array<int, 12> kPlayerPageOrder{9, 8, 0, 1, 7, 2, 11, 3, 10, 4, 5, 6};
std::vector<int> offeredPlayers(const std::array<bool, 12>& installed);
std::u16string playerCaption(int slot);
// The Players page has room for twenty radio buttons (two columns of ten).
inline constexpr int kPlayerRadioRoom = 20;
// Which of the installed programs (sorted by name) the page offers when room radios are left
// for them: the first ones, and the chosen one (index, -1 none) in place of the last when it
// would not fit.
std::vector<size_t> offeredDesktopPlayers(size_t found, int chosen, int room);

// One offered column of the song list: its caption and its field.
struct ColumnChoice {
    std::u16string caption;
    int kind = 0;
    bool operator==(const ColumnChoice&) const = default;
};
// The fields the Playlist View page offers (Artist Type only while its option is on).
bool isOfferedColumn(int kind, bool artistTypeEnabled);
std::u16string columnCaption(int kind);

// The rules of the two column lists: the available list stays sorted by caption, the
// selected list keeps at least one column.
class ColumnLists {
public:
    void build(const std::vector<int>& shownKinds, bool artistTypeEnabled);
    const std::vector<ColumnChoice>& available() const { return available_; }
    const std::vector<ColumnChoice>& selected() const { return selected_; }
    // The selection: one item of one list at a time (-1 none).
    int availableSelection() const { return availableSelection_; }
    int selectedSelection() const { return selectedSelection_; }
    void selectAvailable(int index);
    void selectSelected(int index);
    bool canAdd() const;
    bool canRemove() const;
    bool canMoveUp() const;
    bool canMoveDown() const;
    void add();
    void remove();
    void moveUp();
    void moveDown();
    std::vector<int> selectedKinds() const;
    bool changedFrom(const std::vector<int>& kinds) const { return selectedKinds() != kinds; }

private:
    std::vector<ColumnChoice> available_;
    std::vector<ColumnChoice> selected_;
    int availableSelection_ = -1;
    int selectedSelection_ = -1;
};

// The difference between the library's folders and the working list: the watches to stop and
// to start, and whether a folder's flags changed.
struct WatchDifference {
    std::vector<std::u16string> stop;
    std::vector<std::u16string> start;
    bool changed = false;
};
WatchDifference watchDifference(const std::vector<MusicFolder>& library,
                                const std::vector<MusicFolder>& working);

// The geometry of the dialog from the skin's metrics and measured texts.
struct OptionsMetrics {
    int margin = 12;
    int editLeft = 5, editTop = 5, editWidth = 10, editHeight = 10; // the edit-box insets
    int minButtonWidth = 80;
    int textHeight = 13;
};
using OptionsMeasure = std::function<int(std::u16string_view)>;
struct OptionsWidths {
    int pageList = 150;
    int generalLabel = 100;
    int combo = 100;
    int duplicates = 0;
    int scanColumn = 0;
    int monitorColumn = 0;
    int servicesLabel = 0;
    int connect = 0;
    int generalCheck = 0;
    int columnButton = 80;
    std::array<int, LastOptionsButton + 1> button{}; // by button index, the options ones used
};
OptionsWidths measureOptions(const OptionsMeasure& dialogFont, const OptionsMeasure& buttonFont,
                             const OptionsMetrics& metrics, int threadLimit);
struct OptionsGeometry {
    OptionsMetrics metrics;
    OptionsWidths widths;
    int width = 0; // dialogWidth
    static constexpr int kHeight = 400;
    Rect pageList() const;
    Rect page() const;
    int rowCentre(int k, int n) const;
    Rect textBand(int k, int n, int left, int right) const;
    Rect editBand(int k, int n, int left, int right) const;
    // A button's rectangle; none for an index that is not the dialog's.
    std::optional<Rect> button(int index) const;
    // The list hosts of the Playlist View and Watch Folders pages.
    Rect availableList() const;
    Rect selectedList() const;
    Rect folderList() const;
    // The n-th radio of the Players page: ten rows a column, two columns.
    Rect playerRadio(int n) const;
};
int optionsDialogWidth(const OptionsWidths& widths, int margin);
OptionsGeometry optionsGeometry(const OptionsMetrics& metrics, const OptionsWidths& widths);

struct OptionControl;
// Puts every control and its label at its place on its page.
void layoutOptionControls(std::vector<OptionControl>& controls, const OptionsGeometry& geometry,
                          const OptionsMeasure& dialogFont);

// The controls of the pages as the model keeps them.
enum class OptionKind { Radio, Check, Field, Password, Slider, Combo, Line };
struct OptionControl {
    int id = 0;
    int page = 0;
    OptionKind kind = OptionKind::Check;
    std::u16string caption; // a box's caption, a field's label, a line's text
    std::u16string text;    // a field's text
    int value = 0;          // a mark (0, 1), a slider's position, a combo's item (-1 none)
    int minimum = 0;
    int maximum = 0;
    std::vector<std::u16string> items; // a combo's items
    bool enabled = true;
    // A field that shows a value to be copied, not changed: it stays enabled (so that its
    // text can be selected) while its page's other controls are not.
    bool readOnly = false;
    int group = 0; // radios of one group mark one
    int data = 0;  // a player slot, a source id or a service index
    Rect rect;
    Rect labelRect; // a field's, slider's or combo's label; empty for none
    // Field captions for a slider's two ends.
    std::u16string lowEnd, highEnd;
};

// Control ids.
enum OptionControlId {
    kIdTracks = 32910,
    kIdMinutes = 32911,
    kIdMegabytes = 32912,
    kIdMixSize = 32913,
    kIdStyle = 32914,
    kIdVariety = 32915,
    kIdRestrict = 32924,
    kIdRandom = 32947,
    kIdSmooth = 32948,
    kIdSawtooth = 32949,
    kIdJagged = 32950,
    kIdDefaultPlayer = 30800,
    kIdPlayerBase = 30801,
    // The installed programs' radios follow the slots' (kPlayerSlotCount of them).
    kIdDesktopPlayerBase = 30813,
    kIdCratefulBase = 30901,
    kIdCratefulUnavailable = 30999,
    kIdPriority = 32933,
    kIdThreads = 32932,
    kIdM3u = 32939,
    kIdUpdates = 32940,
    kIdModTime = 32943,
    kIdFolderImage = 32944,
    kIdVbr = 32946,
    kIdDuplicates = 32931,
    kIdConnect = 32923,
    kIdProxy = 32925,
    kIdHost = 32926,
    kIdPort = 32927,
    kIdAuth = 32928,
    kIdUser = 32929,
    kIdPassword = 32930,
    kIdServicesPort = 32945,
    kIdServiceBase = 32951,
    kIdServicesKey = 32962, // after the service boxes' ten ids
    kIdScanAtStartup = 32936,
    kIdMonitor = 32937,
};

// The options dialog's model: the controls of every page filled from the settings at
// opening, their rules, the buttons' actions and OK's eleven steps. Qt-free: the dialog and
// the headless tool drive it alike. UI thread only, except the connection test's worker.
class OptionsModel {
public:
    // OK's steps in their order.
    enum ApplyStep {
        kApplyMix,
        kApplyColumns,
        kApplyGeneral,
        kApplyServer,
        kApplyPlayers,
        kApplyCrateful,
        kApplySimilarCommand,
        kApplyFolderFlags,
        kApplyServices,
        kApplyFolders,
        kApplySavePreferences,
        kApplyStepCount,
    };
    struct Hooks {
        // Called before each step of OK (tests record the order).
        std::function<void(ApplyStep)> beforeStep;
        // The song list takes new columns (default: rebuild with the old count and fit).
        std::function<void(int oldCount)> rebuildColumns;
        // The main window shows or hides its Crateful button; invalidate: the song list's
        // height changes with it.
        std::function<void(bool shown, bool invalidate)> showCratefulButton;
        std::function<void()> updateSimilarCommand;
        std::function<void()> savePreferences;
        // Opens a page in the browser (default: the controller's opener).
        std::function<bool(const std::u16string&)> openPage;
        // The connection test against the song server; true when an answer came back.
        std::function<bool(const std::atomic<bool>& stop)> testConnection;
        // The duplicates count and their reset (default: the song flag in the main library).
        std::function<int()> countDuplicates;
        std::function<void()> resetDuplicates;
        // The page chooser's selection changed (the dialog shows the page).
        std::function<void()> pageChanged;
    };

    OptionsModel(MusicClient& client, FolderWatchList& watches);

    Hooks hooks;
    // How many 100 ms steps Start and Stop wait for the server.
    int serverWaitSteps = 10;

    // Opening: settings into controls (also normalises and stores currentOptionsPage).
    void open();
    bool isOpen() const { return result_ == 0 && opened_; }
    // 1 after OK, 2 after Cancel, Escape or the close box; 0 while open.
    int result() const { return result_; }

    // The page chooser.
    const std::vector<int>& chooserPages() const { return chooser_; }
    int page() const;
    // A click on an item; -1 (a blank part of the list) keeps the current page.
    void choosePage(int item);

    const std::vector<OptionControl>& controls() const { return controls_; }
    void layout(const OptionsGeometry& geometry, const OptionsMeasure& dialogFont)
    {
        layoutOptionControls(controls_, geometry, dialogFont);
    }
    OptionControl* control(int id);
    const OptionControl* control(int id) const;
    std::vector<const OptionControl*> pageControls(int page) const;
    // The buttons of a page (OK and Cancel are on every page).
    static std::vector<int> pageButtons(int page);
    bool buttonEnabled(int index) const;
    std::u16string buttonCaption(int index) const;

    // User actions. click: a radio or check box; false for a disabled or unknown control.
    bool click(int id);
    bool setText(int id, std::u16string text);
    bool setPosition(int id, int position);
    bool chooseItem(int id, int item);
    // A button of the dialog (FirstOptionsButton..LastOptionsButton); false when it is disabled or
    // not shown on this page.
    bool press(int index);
    void escape() { finish(2); }

    ColumnLists& columns() { return columns_; }
    const ColumnLists& columns() const { return columns_; }
    void doubleClickAvailable(int index);
    void doubleClickSelected(int index);

    const std::vector<MusicFolder>& folders() const { return folders_; }
    const std::vector<bool>& folderSelection() const { return folderSelection_; }
    void selectFolders(const std::vector<size_t>& rows);
    // A click on a row's Scan (column 0) or Monitor (1) cell; only while its page box is
    // marked.
    bool clickFolderCell(size_t row, int column);
    bool folderCellActive(int column) const;

    bool serverRunning() const;
    std::u16string duplicatesLine() const { return duplicatesLine_; }
    void showDuplicateCount();

    // The steps of OK, public for the widgets' own use.
    void apply();
    bool applyServerSettings();
    // The services port field (and, when asked, the service boxes into the services); none
    // for a port outside 1..65535, after showing the message.
    std::optional<int> readServicesPort(bool storeBoxes);

private:
    void build();
    OptionControl& add(int id, int page, OptionKind kind, std::u16string caption, int value = 0);
    void markRadio(int id);
    void setEnabled(int id, bool on);
    void updateProxyFields();
    void updateServicesPage();
    void addWatchFolder();
    void removeWatchFolders();
    void startOrStopServer();
    void runConnectionTest();
    void refreshFolderList();
    void finish(int result);
    void showMessage(std::u16string_view text);
    bool checkPorts();
    void applyStep(ApplyStep step);
    void applyMix();
    void applyGeneral();
    void applyPlayers();
    void applyCrateful();
    void applyFolderFlags();
    void applyServices();
    void applyFolders();
    int marked(int id) const;

    MusicClient& client_;
    FolderWatchList& watches_;
    bool opened_ = false;
    int result_ = 0;
    std::vector<int> chooser_;
    std::vector<OptionControl> controls_;
    ColumnLists columns_;
    std::vector<MusicFolder> folders_;
    std::vector<bool> folderSelection_;
    std::u16string duplicatesLine_;
    int threadLimit_ = 1;
    int duplicateCount_ = 0;
    // Whether the library watched its folders before this OK.
    bool wasMonitoring_ = false;
};

} // namespace sonavix
