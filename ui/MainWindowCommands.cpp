// The main window's side of the command table: its buttons, drop-down and option menus and
// keys dispatch through the table, and it is the table's host: the menus, panes and lists the
// commands reach and the dialogs they open.
#include "controller/BrowsePanes.h"
#include "controller/CommandLine.h"
#include "controller/Languages.h"
#include "controller/LibraryUpkeep.h"
#include "controller/ListSource.h"
#include "controller/Mixes.h"
#include "controller/MusicClient.h"
#include "controller/PlaySongs.h"
#include "controller/SongList.h"
#include "controller/SourceTree.h"
#include "dialogs/AboutDialog.h"
#include "dialogs/AutoTagsPanel.h"
#include "dialogs/DevicePropsDialog.h"
#include "dialogs/FilterEditor.h"
#include "dialogs/QtClientDialogs.h"
#include "dialogs/SearchPanel.h"
#include "dialogs/TagEditorPanel.h"
#include "dialogs/models/AutoTagsModel.h"
#include "dialogs/models/FilterEditorModel.h"
#include "dialogs/models/TagEditorModel.h"
#include "library/Album.h"
#include "library/Artist.h"
#include "library/GenreSetFilter.h"
#include "library/Library.h"
#include "library/SongFilter.h"
#include "library/text/StringTable.h"
#include "skin/CustomButton.h"
#include "skin/MenuShow.h"
#include "skin/Skin.h"
#include "ui/MainWindow.h"
#include "ui/SourceTreeModel.h"
#include "ui/rules/MainMenus.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QTreeView>

namespace sonavix {

namespace {

// The automatic tagging panel's menu shows a row's song in the song information window.
void offerSongInformation(AutoTagsModel& model, MusicClient& client)
{
    // The lambda holds the client by reference. Both callers keep the model in a local variable,
    // so it is gone well before the client. A row without a song passes null, which is ignored.
    model.hooks.showSongProperties = [&client](Song* song) {
        if (song)
            client.upkeep().showSongProperties(*song);
    };
}

// Hands the menu builders a lookup from text id to string, so captions are fetched while a menu is
// being built and follow the language loaded at that time.
MenuTextSource menuTexts()
{
    return [](int id) { return loadString(id); };
}

// Reads the modifiers as of the last event Qt delivered, not the live state of the keyboard, so
// the answer belongs to the click being handled.
bool ctrlHeld()
{
    return QGuiApplication::keyboardModifiers().testFlag(Qt::ControlModifier);
}

// The element shown in a browse pane's row: row 0 is "All", row n + 1 shows element n.
template <typename T> T* rowElement(const std::vector<T*>& rows, int row)
{
    // With three elements, rows 1 to 3 give elements 0 to 2, while row 0, a negative row and row 4
    // give null. The test against 1 comes first, so the cast to an unsigned size sees no negative
    // number.
    if (row < 1 || static_cast<size_t>(row) > rows.size())
        return nullptr;
    return rows[static_cast<size_t>(row - 1)];
}

// Opens the option menu of a tool button on a right-button press.
class OptionMenuFilter : public QObject {
public:
    // The window is the filter's parent and deletes it, so the reference to the window holds for
    // the filter's whole life.
    OptionMenuFilter(MainWindow& window, MainButton button)
        : QObject(&window), window_(window), button_(button)
    {
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        // Everything but a right-button press returns false and goes on to the button, whose
        // ordinary clicks stay as they are.
        if (event->type() != QEvent::MouseButtonPress)
            return false;
        const auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() != Qt::RightButton)
            return false;
        const QPoint at = press->position().toPoint();
        // The menu waits until the mouse event is over. By then the event object is gone, so the
        // position is copied into the lambda; it is still in the button's own coordinates.
        runAfterMouseEvent(&window_,
                           [this, at] { window_.showButtonOptionsMenu(button_, at.x(), at.y()); });
        return true;
    }

private:
    MainWindow& window_;
    const MainButton button_;
};

} // namespace

// ---- dispatch through the table ----

CommandContext MainWindow::commandContext(CommandTarget target)
{
    // The window passes itself as the host, which is how a command gets back to the menu, pane and
    // dialog methods below.
    return CommandContext{client_, *this, std::move(target)};
}

// The member has the same name as the free function that does the work and hides it, so the call
// inside needs the namespace in front.
void MainWindow::runCommand(Command command, CommandTarget target)
{
    CommandContext context = commandContext(std::move(target));
    sonavix::runCommand(commandRow(command), context);
}

// The id is looked up in the given menu, so this must be the description that was shown. An id
// that is not found, or an entry without a command, ends here quietly.
void MainWindow::runMenuChoice(const MenuDescription& menu, int id, CommandTarget target)
{
    const MenuEntry* entry = findMenuEntry(menu, id);
    if (!entry || entry->command == Command::None)
        return;
    // The chosen id travels in the target, so a command that serves several entries can tell which
    // one was picked.
    target.id = id;
    runCommand(entry->command, std::move(target));
}

// A choice is resolved together with its tool button, so the number alone does not name a command.
// A choice without a row in the table does nothing.
void MainWindow::runOptionChoice(MainButton toolButton, int choice)
{
    const CommandRow* row = optionCommand(toolButton, choice);
    if (!row)
        return;
    CommandTarget target;
    target.id = choice;
    CommandContext context = commandContext(std::move(target));
    sonavix::runCommand(*row, context);
}

void MainWindow::installButtons()
{
    for (int i = 0; i < kMainButtonCount; ++i) {
        const auto button = static_cast<MainButton>(i);
        // The Ctrl key is read inside the lambda, at the moment of the click; read outside it, the
        // state at installation would be frozen into the button.
        buttons().setAction(i, [this, button] {
            CommandTarget target;
            target.ctrl = ctrlHeld();
            CommandContext context = commandContext(std::move(target));
            sonavix::runCommand(buttonCommand(button), context, u"buttonCommand");
        });
        // No widget may come back for an index, and then only the option menu filter is left out.
        // The action for that index is already registered.
        CustomButton* widget = buttons().create(i, this);
        if (widget && isToolButton(button))
            widget->installEventFilter(new OptionMenuFilter(*this, button));
    }
}

// The position is in the button's own coordinates and is mapped to the screen here. The call
// arrives after the mouse event that caused it, so whether the button exists and is enabled is
// tested now and not at the press.
void MainWindow::showButtonOptionsMenu(MainButton toolButton, int x, int y)
{
    const int index = buttonIndex(toolButton);
    CustomButton* owner = buttons().button(index);
    if (!isToolButton(toolButton) || !buttons().isEnabled(index) || !owner)
        return;
    // The menu is built anew at each opening, so its entries match the present options.
    const MenuDescription menu = buildOptionMenu(toolButton, commandState().options, menuTexts());
    // A menu closed without a choice yields no value, and nothing is dispatched.
    if (const std::optional<int> choice =
            showMenuChoice(owner, owner->mapToGlobal(QPoint(x, y)), menu))
        runOptionChoice(toolButton, *choice);
}

// One reading of the window's state feeds both the drop-down and the option menu states, so the
// two cannot disagree within a result. The button states come from the client alone.
CommandState MainWindow::commandState()
{
    const WindowState window = windowState();
    CommandState state;
    state.menus = mainMenuState(client_, window);
    state.options = optionMenuState(client_, window);
    state.buttons = mainButtonStates(client_);
    return state;
}

// ---- the host: menus, buttons and panes ----

WindowState MainWindow::windowState() const
{
    const MainWindowLayout& m = layout_;
    // The values are matched by position, so their order must follow the members of WindowState;
    // two swapped flags would still compile. The last one is true when at least one skin is found.
    return {m.sourceTreeShown, m.genreListShown, m.albumListShown, m.songPictureShown,
            !listSkins(skin()).empty()};
}

void MainWindow::showDropDownMenu(MainButton menuButton)
{
    // The description is kept in a local because the returned id has to be looked up in the same
    // menu the user saw.
    const MenuDescription menu =
        buildDropDownMenu(menuButton, mainMenuState(client_, windowState()), menuTexts());
    // Zero means that nothing was chosen, so no entry of a drop-down menu can use 0 as its id.
    if (const int id = sonavix::showDropDownMenu(buttons(), menuButton, menu))
        runMenuChoice(menu, id);
}

// The tree is not held in lists_, so it is told apart before the pane's value is used as an index.
// The row is only passed on and does not move the menu.
void MainWindow::showPaneMenu(NotifyPane pane, int row)
{
    // 5 pixels right of and below the pane's top-left corner
    QWidget* paneWidget =
        pane == NotifyPane::Tree ? static_cast<QWidget*>(tree_) : lists_[static_cast<size_t>(pane)];
    showPaneMenuAt(pane, row, paneWidget->mapTo(this, QPoint(5, 5)));
}

void MainWindow::setButtonEnabled(MainButton button, bool enabled)
{
    // a hidden button takes no clicks, whatever its command's state
    const int index = buttonIndex(button);
    buttons().setEnabled(index, enabled && !isHiddenButton(index, layout_));
}

void MainWindow::showPane(WindowPane pane, bool shown)
{
    // There is no default case, so a compiler can warn when WindowPane gains a value that is not
    // handled here.
    switch (pane) {
    case WindowPane::Tree:
        showSourceTree(shown);
        break;
    case WindowPane::Genres:
        showGenreList(shown);
        break;
    case WindowPane::Albums:
        showAlbumList(shown);
        break;
    case WindowPane::Picture:
        showSongPicture(shown);
        break;
    }
}

void MainWindow::closeWindow()
{
    requestClose();
}

void MainWindow::chooseSkin()
{
    // No name is set while the built-in skin is in use, and currentSkinChoice gets null for it.
    // Its answer is copied into a string of its own, because applySkin may change the name this
    // reference points to.
    const std::optional<std::u16string>& name = skin().skinName();
    const std::u16string current = currentSkinChoice(name ? &*name : nullptr);
    if (!client_.dialogs())
        return;
    const std::optional<std::u16string> chosen = client_.dialogs()->chooseFromList(
        loadString(40131), skinChoices(listSkins(skin())), current);
    // Cancelling and picking the current skin again both end here, which spares a needless reload.
    if (!chosen || *chosen == current)
        return;
    // The built-in skin has an entry in the list but no name of its own to load, so it is applied
    // as an absent name.
    if (*chosen == kBuiltinSkinName)
        skin().applySkin(std::nullopt);
    else
        skin().applySkin(*chosen);
}

// The chooser deals in names alone, so the ids are kept beside them and go to changeLanguage with
// the chosen name. If the current id is not among the available languages, the current name stays
// empty.
void MainWindow::chooseLanguage()
{
    std::vector<std::pair<int, std::u16string>> languages;
    std::vector<std::u16string> names;
    std::u16string current;
    const int currentId = client_.languages().current();
    for (const LanguageEntry& language : client_.languages().available()) {
        languages.emplace_back(language.id, language.name);
        names.push_back(language.name);
        if (language.id == currentId)
            current = language.name;
    }
    if (!client_.dialogs())
        return;
    const std::optional<std::u16string> chosen =
        client_.dialogs()->chooseFromList(loadString(40372), names, current);
    if (!chosen || *chosen == current)
        return;
    MusicClient& client = client_;
    // Filling in the steps changes nothing yet: they are callbacks, and changeLanguage is what
    // runs them.
    LanguageChangeSteps steps;
    steps.setLanguageId = [&client](int id) {
        // The id is narrowed to 16 bits, so a language id has to fit in that range.
        client.languages().setCurrent(static_cast<uint16_t>(id));
    };
    steps.hideWindow = [this] { hide(); };
    steps.dropPaintCache = [this] { discardPaintCache(); };
    // loading the language drops every fetched text, the filter editor's among them
    steps.loadLanguage = [&client](int id) { client.languages().load(static_cast<uint16_t>(id)); };
    steps.loadSkinBitmaps = [this] { skin().loadSkinBitmaps(); };
    // The window is only ever widened here: at a minimum of 760, a width of 700 becomes 760 and a
    // width of 900 stays. The height is kept.
    steps.keepMinimumWidth = [this] {
        if (width() < getMinimumWidth())
            resize(getMinimumWidth(), height());
    };
    // The source tree is rebuilt first, then the browse panes are refilled, and the song list
    // comes last, with its column titles measured after its items are reset.
    steps.refreshControllerViews = [&client] {
        client.sourceTree().uniqueListName();
        client.songList().updateListStatus();
        client.sourceTree().buildSourceTree();
        client.panes().fillGenrePane(true);
        client.panes().fillArtistPane();
        client.panes().fillAlbumPane();
        client.songList().resetSongListItems();
        client.songList().measureColumnTitles();
    };
    // Without a list source there is no title to show, and the caption stays as it is. The
    // duration covers all rows of the list, not just the selected ones.
    steps.setSongListCaption = [&client] {
        if (const ListSource* source = client.songList().listSource())
            client.songList().setListCaption(
                source->title(), client.songList().formatDuration(client.songList().songRows()));
    };
    // Undoes hideWindow, then lays the children out again for the new texts and bitmaps.
    steps.showWindow = [this] {
        show();
        layoutChildren();
    };
    changeLanguage(languages, currentId, *chosen, steps);
}

// ---- the host: the lists' own keys ----

void MainWindow::typeAhead(NotifyPane pane, TypeAheadStep step)
{
    // The typed text is held once for the whole window, so clearing and shortening it ignore the
    // pane. Only the match steps need one, and they differ just in direction: 1 forwards, -1
    // backwards.
    switch (step) {
    case TypeAheadStep::Clear:
        typeAhead_.clear();
        break;
    case TypeAheadStep::Backspace:
        typeAhead_.backspace();
        break;
    case TypeAheadStep::NextMatch:
    case TypeAheadStep::PreviousMatch:
        typeAhead_.find(0, typeAheadTarget(pane), step == TypeAheadStep::NextMatch ? 1 : -1);
        break;
    }
}

// The flags for the shown panes go along by position, in the order tree, browse lists, genres,
// albums, and must keep that order.
void MainWindow::moveFocus(NotifyPane from, bool backwards)
{
    const MainWindowLayout& m = layout_;
    focusPane(
        tabTarget(from, backwards,
                  {m.sourceTreeShown, m.browseListsShown, m.genreListShown, m.albumListShown}));
}

// The tree is turned away first because it has no entry in lists_ to index.
void MainWindow::selectRows(NotifyPane pane, RowSelection which)
{
    if (pane == NotifyPane::Tree)
        return;
    OwnerDataView* list = lists_[static_cast<size_t>(pane)];
    if (which == RowSelection::Every)
        list->selectAll();
    else
        list->clearSelection();
}

// Genres and artists gather songs and go on to the mixing at the end, while the other panes return
// from their own case. The "All" row has no element, so a double click there plays nothing. In the
// song list the row is ignored and the first selected row plays.
void MainWindow::listDoubleClicked(NotifyPane pane, int row)
{
    std::vector<Song*> songs;
    switch (pane) {
    case NotifyPane::Genres:
        if (Genre* genre = rowElement(client_.panes().genreRows(), row))
            client_.panes().collectGenreSongs(genre, songs);
        break;
    case NotifyPane::Artists:
        if (Artist* artist = rowElement(client_.panes().artistRows(), row)) {
            // A fresh filter is passed, so the selection in the genre pane does not narrow the
            // artist's songs. The total is required by the call and not used.
            const GenreSetFilter everyGenre;
            int total = 0;
            artist->gatherSongs(songs, &everyGenre, total);
        }
        break;
    case NotifyPane::Albums:
        // the album's own songs, in track order, without mixing
        if (Album* album = rowElement(client_.panes().albumRows(), row))
            client_.playing().sendToPlayer(album->songs());
        return;
    case NotifyPane::Songs: {
        const std::vector<int> rows = client_.songList().selectedSongRows();
        if (!rows.empty())
            client_.playing().playRow(rows.front());
        return;
    }
    case NotifyPane::Tree:
        return;
    }
    if (songs.empty())
        return;
    // Duplicates go before the shuffle, so the mix is worked out over the songs that will really
    // be played.
    BrowsePanes::dropDuplicatePrints(songs);
    client_.mixes().shuffle(songs, client_.mixes().mix().shape.load());
    client_.playing().sendToPlayer(songs);
}

// ---- the host: the dialogs ----

void MainWindow::showAbout()
{
    AboutDialog box(skin());
    box.show(this, countSongs(client_), aboutAddresses(client_.settings.store));
}

void MainWindow::openOptions()
{
    // OK on the Crateful page may offer the Crateful button or take it away
    const bool cratefulOffered = layout_.cratefulOffered;
    client_.showOptions();
    // The value from before the dialog is passed along because layout_ may have changed while the
    // dialog was open.
    offerCratefulButton(cratefulOffered);
}

void MainWindow::openSearchPanel(SearchKind kind)
{
    if (!searchPanel_)
        return;
    // Last stands for whichever kind the panel already holds, so it is replaced by that kind
    // before the panel opens.
    searchPanel_->openPanel(kind == SearchKind::Last ? searchPanel_->searchKind() : kind, false);
}

// The caller's filter is handed to the model by reference and must outlive the dialog. Only a
// result of 1 counts as agreement; any other way of closing the dialog returns false.
bool MainWindow::editFilter(SongFilter& filter, FilterEdit mode)
{
    FilterEditorModel model(client_);
    model.artistTypeOffered = client_.options().artistType;
    // The two enums are converted by value, so their numbering must stay in step.
    model.open(filter, static_cast<FilterEditMode>(mode));
    FilterEditor editor(skin(), model);
    return editor.edit(this) == 1;
}

void MainWindow::listCustomFilter()
{
    editFilter(*customFilter_, FilterEdit::ListCustom);
}

void MainWindow::editTags(const std::vector<Song*>& songs, bool advanced)
{
    // The model is made at the first use and kept, so it carries over from one opening to the
    // next, while the panels are built anew each time.
    if (!tagEditor_)
        tagEditor_ = std::make_unique<TagEditorModel>(client_);
    TagEditorPanel panel(skin(), messages_, *tagEditor_);
    // Advanced opens the automatic tagging panel over the editor, which reloads the editor's
    // songs once it has changed their tags
    AutoTagsModel autoModel(client_);
    offerSongInformation(autoModel, client_);
    AutoTagsPanel autoPanel(skin(), messages_, autoModel);
    // The panels must be connected before the editor is shown, since Advanced can open the second
    // one from within it.
    connectTagEditor(panel, autoPanel);
    panel.show(this, songs, advanced);
}

void MainWindow::organiseFiles(const std::vector<Song*>& songs)
{
    // Unlike editTags, this uses the automatic panel on its own, with no editor to connect, and in
    // its file mode.
    AutoTagsModel model(client_);
    offerSongInformation(model, client_);
    AutoTagsPanel panel(skin(), messages_, model);
    // the list shows where the files are now until a pattern proposes where they go
    panel.show(this, songs, currentPathProposals(client_.analysisLock(), songs),
               AutoTagsMode::Files);
}

void MainWindow::editDeviceProperties(Library& library)
{
    DevicePropsDialog dialog(skin());
    dialog.show(this, client_.programDevices().disks, library);
}

} // namespace sonavix
