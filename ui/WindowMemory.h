#pragma once

namespace sonavix {

class MainWindow;
struct Preferences;
struct StoredLayout;

// The main window as the preferences left it: its place and size, its divider and its pane
// switches, applied before the window is made. A place that no screen shows any more (a
// screen that was removed, a file from another desktop) and the unplaced default centre the
// window on the primary screen.
void applyStoredLayout(const StoredLayout& stored, MainWindow& window);

// From now on the preferences, whenever they are written, measure the window: its place and
// size while it is shown and not minimised (else the place it remembers), its divider and its
// pane switches. The measuring stops by itself once the window is gone.
void measureLayoutWhenSaving(Preferences& preferences, MainWindow& window);

} // namespace sonavix
