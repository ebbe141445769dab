#pragma once

namespace sonavix {

// What kind of run the progress dialog shows, chosen by the operation that begins it. It picks
// the running text that MusicClient::progress writes ("Processing song %s of %s" unless named
// below), the button's caption and the window's width. The numbers stay: vxui's --kind takes
// them.
enum class ProgressKind : int {
    // A message (showMessage) and the short runs shown in a message's window: 120 narrower.
    Message = 0,
    // "Scanning song %s of %s".
    Scanning = 1,
    // "Found 1 song", "Found %s songs": the total is not known beforehand.
    FoundSongs = 2,
    // "Refreshing song %s of %s".
    Refreshing = 3,
    // Raises ProgressWindow::kindFourFlag; no operation of ours begins one.
    Flagged = 4,
    // The button reads "Cancel" instead of "Stop".
    Cancellable = 5,
    // The common run: "Stop" and the processing text.
    Processing = 6,
};

} // namespace sonavix
