#pragma once

#include "skin/rules/MenuDescription.h"
#include "ui/rules/PaneMenus.h"

#include <QPoint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace sonavix {

class Album;
class Artist;
class Genre;
class Library;
class MainWindow;
class MusicClient;
class Song;
class SongFilter;
class SourceNode;
struct SongPicture;

// What the pane menus reach in other parts of the window and the controller. Each is filled
// when its owner starts (an empty hook does nothing).
struct PaneMenuHooks {
    // Shows a popup menu at a screen point; the chosen id or 0.
    std::function<int(QWidget* owner, QPoint globalPos, const MenuDescription& menu)> showMenu;
    // Shows the songs of a source-tree node (its index in SourceTree::sourceNodes).
    std::function<void(int nodeIndex)> libraryListener;
    // Hands songs to the chosen player.
    std::function<void(const std::vector<Song*>& songs)> sendToPlayer;
    // The filter editor on the filter in a mode (0 new, 1 edit); 1 for OK. A new filter is
    // added to the shown library by the caller after OK.
    std::function<int(QWidget* owner, SongFilter& filter, int mode, bool flag)> editFilter;
    std::function<void(QWidget* owner, const std::vector<Song*>& songs, bool advanced)> editTags;
    // The automatic tagging panel in its file organising mode, as Ctrl+M opens it.
    std::function<void(QWidget* owner, const std::vector<Song*>& songs)> organiseFiles;
    std::function<bool(QWidget* owner, Library& library)> deviceProperties;
    // The file manager showing a file.
    std::function<void(const std::u16string& path)> showInFolder;
    // The picture the song picture pane shows.
    std::function<SongPicture()> shownPicture;
    // Takes the selected songs out of the shown list (after they were marked as ignored
    // duplicates).
    std::function<void()> removeSelectedFromList;
};
PaneMenuHooks& paneMenuHooks();

// False when a node of the source tree has exactly this name.
bool isPlaylistNameFree(const MusicClient& client, std::u16string_view name);

// ---- the menus' states, gathered from the controller ----
TreeMenuState treeMenuState(const MusicClient& client, const SourceNode* node);
// The song menu's state for the selected songs; genres receives the gathered genres.
SongMenuState songMenuState(const MusicClient& client, const std::vector<Song*>& songs,
                            bool albumListShown, bool genreListShown, std::vector<Genre*>& genres);
bool offersAllGenres(const MusicClient& client, const Artist& artist);

// ---- the commands ----
// node: the position in SourceTree::sourceNodes the menu was opened for; -1 for none.
void runTreeCommand(MusicClient& client, QWidget* owner, int nodeIndex, int id);
void runArtistCommand(MusicClient& client, Artist& artist, int id);
void runAlbumCommand(MusicClient& client, Album& album, int id);
void runSongCommand(MusicClient& client, QWidget* owner, const std::vector<Song*>& songs,
                    const std::vector<Genre*>& genres, int id);
// A picture menu's command for the picture shown.
void runPictureCommand(MusicClient& client, QWidget* owner, const SongPicture& picture, int id);
// Saves the shown picture under a name the user chooses (through the controller's dialogs).
void saveImageAs(MusicClient& client, const SongPicture& picture);
// The picture's file extension: the file's, else the one of its type; empty when unknown.
std::u16string pictureExtension(const SongPicture& picture);

// ---- the window's side: menus opened at a point of the main window's client area ----
// Fills the window's pane hooks: right clicks and the menu key open these menus (the key at
// the point the window gives), a double click on the tree acts on its node, a drag from the
// tree drags a playlist.
void installPaneMenus(MainWindow& window);
void showTreeMenu(MainWindow& window, int nodeIndex, int x, int y);
void showArtistMenu(MainWindow& window, int row, int x, int y);
void showAlbumMenu(MainWindow& window, int row, int x, int y);
void showSongMenu(MainWindow& window, int x, int y);
void showArtistViewMenu(MainWindow& window, int x, int y);
void showPictureMenu(MainWindow& window, const SongPicture& picture, int x, int y);

// The tree's clicks at a point of the main window's client area (the last click): the node
// whose text rectangle holds it (-1 none); the right click's menu; the double click's action.
int treeHitTest(const MainWindow& window, int x, int y);
void treeRightClick(MainWindow& window, int x, int y);
void treeDoubleClick(MainWindow& window, int x, int y);

// Tooltips as the system shows them: the text comes from the function each time the tip
// opens.
void createToolTip(QWidget* window, std::function<std::u16string()> text);

} // namespace sonavix
