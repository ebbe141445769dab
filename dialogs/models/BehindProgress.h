#pragma once

#include <functional>
#include <string>

namespace sonavix {

class LocalizedText;
class MusicClient;
class ProgressSink;

// Runs the work on a thread of its own behind the controller's progress dialog (one line,
// the title, kind 6, the total) and returns when it has ended. Without a progress dialog the
// work runs here with no sink, and nothing can stop it. False, and the work never runs, when
// the progress dialog is busy with another run.
bool runBehindProgress(MusicClient& client, std::u16string title, int total,
                       const std::function<void(ProgressSink*)>& work);

// A progress line such as "Saving changes %s of %s", filled with two counts in the locale's
// form.
std::u16string progressCountLine(const LocalizedText& format, int done, int total);

} // namespace sonavix
