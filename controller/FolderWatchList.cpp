/*
 * Keeps the owned watch records in step with the trees armed at an optional event source.
 * Additions pass through startWatch, which arms before a record is stored; removals, by path or of
 * the whole list, end in stopFolder, which disarms before it erases. The destructor disarms
 * nothing, so stopAll has to run first while a source is set.
 */
#include "controller/FolderWatchList.h"

#include "platform/FolderWatcher.h"
#include "platform/Text.h"

#include <algorithm>
#include <filesystem>

namespace sonavix {

FolderWatchList::~FolderWatchList() = default;

std::unique_ptr<FolderWatch> FolderWatchList::startWatch(const std::u16string& path)
{
    // A folder that does not exist yet is made: its absence is not an error.
    if (source_) {
        const std::string native = wideToUtf8(path);
        // The error is dropped because addTree decides: a folder that could not be made and cannot
        // be watched gives no watch.
        std::error_code ignored;
        std::filesystem::create_directories(native, ignored);
        if (!source_->addTree(native))
            return nullptr;
    }
    auto watch = std::make_unique<FolderWatch>();
    watch->path = path;
    if (log_)
        log_("Started watching: " + wideToUtf8(path) + "\n");
    return watch;
}

void FolderWatchList::addFolders(const std::vector<std::u16string>& paths)
{
    addWatches(paths);
}

void FolderWatchList::addWatches(const std::vector<std::u16string>& paths)
{
    for (const std::u16string& path : paths)
        if (std::unique_ptr<FolderWatch> watch = startWatch(path))
            watches_.push_back(std::move(watch));
}

// The reference must be to an entry of this list. It dangles after the erase, so the path is used
// before that. Matching by address leaves another watch of the same path in place.
void FolderWatchList::stopFolder(FolderWatch& watch)
{
    if (source_)
        source_->removeTree(wideToUtf8(watch.path));
    if (log_)
        log_("Stopped watching: " + wideToUtf8(watch.path) + "\n");
    std::erase_if(watches_,
                  [&](const std::unique_ptr<FolderWatch>& w) { return w.get() == &watch; });
}

void FolderWatchList::removeFolder(std::u16string_view path)
{
    const auto found =
        std::find_if(watches_.begin(), watches_.end(),
                     [&](const std::unique_ptr<FolderWatch>& w) { return w->path == path; });
    if (found != watches_.end())
        stopFolder(**found);
}

void FolderWatchList::stopAll()
{
    while (!watches_.empty())
        stopFolder(*watches_.back());
}

void FolderWatchList::replaceFolders(const std::vector<std::u16string>& stop,
                                     const std::vector<std::u16string>& start)
{
    // Stopping comes first, so a path in both lists is disarmed and then armed anew at the end of
    // the list.
    for (const std::u16string& path : stop)
        removeFolder(path);
    addWatches(start);
}

std::vector<std::u16string> FolderWatchList::paths() const
{
    std::vector<std::u16string> out;
    for (const auto& watch : watches_)
        out.push_back(watch->path);
    return out;
}

} // namespace sonavix
