#include "platform/Volumes.h"

#include "platform/Path.h"
#include "platform/Text.h"

#include <algorithm>
#include <blkid/blkid.h>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <mutex>
#include <poll.h>
#include <sstream>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace sonavix {

namespace {

// mountinfo writes blanks, tabs, newlines and backslashes in paths as "\ooo".
std::string unescape(std::string_view text)
{
    const auto octal = [](char c) { return c >= '0' && c <= '7'; };
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && octal(text[i + 1]) && octal(text[i + 2]) &&
            octal(text[i + 3])) {
            out.push_back(static_cast<char>(((text[i + 1] - '0') << 6) |
                                            ((text[i + 2] - '0') << 3) | (text[i + 3] - '0')));
            i += 3;
            continue;
        }
        out.push_back(text[i]);
    }
    return out;
}

std::string readSmallFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    std::string text;
    char buffer[4096];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<size_t>(in.gcount()));
        if (text.size() > (1u << 22))
            break;
    }
    return text;
}

std::string trimmed(std::string text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    size_t start = 0;
    while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start])))
        ++start;
    return text.substr(start);
}

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

// Whether the path is the folder or lies below it.
bool liesUnder(std::string_view path, std::string_view folder)
{
    if (folder == "/")
        return startsWith(path, "/");
    return startsWith(path, folder) && (path.size() == folder.size() || path[folder.size()] == '/');
}

// The mount that holds the path: the longest mount point it lies under; of equal ones the
// last mounted (it hides the others).
const MountEntry* holdingMount(const std::vector<MountEntry>& mounts, const std::string& path)
{
    const MountEntry* best = nullptr;
    for (const MountEntry& entry : mounts) {
        if (liesUnder(path, entry.mountPoint) &&
            (!best || entry.mountPoint.size() >= best->mountPoint.size()))
            best = &entry;
    }
    return best;
}

std::string blockName(const std::string& source)
{
    if (!startsWith(source, "/dev/"))
        return {};
    std::string name = source.substr(5);
    return name.find('/') == std::string::npos ? name : std::string();
}

uint32_t hexValue(std::string_view digits)
{
    uint32_t value = 0;
    for (const char c : digits) {
        const int d = std::isdigit(static_cast<unsigned char>(c))
                          ? c - '0'
                          : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
        value = (value << 4) | static_cast<uint32_t>(d);
    }
    return value;
}

} // namespace

Volumes::Volumes(VolumeRoots roots)
    : proc_(roots.proc.empty() ? "/proc" : std::move(roots.proc)),
      sys_(roots.sys.empty() ? "/sys" : std::move(roots.sys)),
      dev_(roots.dev.empty() ? "/dev" : std::move(roots.dev)),
      mediaFolders_(roots.mediaFolders.empty() ? std::vector<std::string>{"/media/", "/run/media/"}
                                               : std::move(roots.mediaFolders))
{
}

bool Volumes::underMediaFolder(std::string_view mountPoint) const
{
    return std::any_of(mediaFolders_.begin(), mediaFolders_.end(),
                       [mountPoint](const std::string& folder) {
                           return mountPoint.substr(0, folder.size()) == folder;
                       });
}

// The sysfs folder of the whole disk of a block device name ("sdb1" -> ".../sdb").
std::string Volumes::diskFolder(const std::string& name) const
{
    const std::string folder = sys_ + "/class/block/" + name;
    if (::access((folder + "/partition").c_str(), F_OK) == 0)
        return folder + "/..";
    return folder;
}

bool Volumes::onUsb(const std::string& name) const
{
    char resolved[PATH_MAX];
    const std::string folder = sys_ + "/class/block/" + name;
    if (!::realpath(folder.c_str(), resolved))
        return false;
    return std::string_view(resolved).find("/usb") != std::string_view::npos;
}

std::string Volumes::diskVendor(const std::string& source) const
{
    const std::string name = blockName(source);
    return name.empty() ? std::string()
                        : trimmed(readSmallFile(diskFolder(name) + "/device/vendor"));
}

std::vector<MountEntry> parseMountInfo(std::string_view text)
{
    std::vector<MountEntry> entries;
    size_t lineStart = 0;
    while (lineStart < text.size()) {
        size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string_view::npos)
            lineEnd = text.size();
        std::istringstream line{std::string(text.substr(lineStart, lineEnd - lineStart))};
        lineStart = lineEnd + 1;
        std::vector<std::string> fields;
        for (std::string field; line >> field;)
            fields.push_back(field);
        // id parent major:minor root mount-point options [optional...] - type source options
        const auto dash = std::find(fields.begin(), fields.end(), "-");
        if (fields.size() < 6 || dash == fields.end() || dash - fields.begin() < 6 ||
            fields.end() - dash < 3)
            continue;
        MountEntry entry;
        entry.id = fields[0];
        entry.majorMinor = fields[2];
        entry.mountPoint = unescape(fields[4]);
        entry.fsType = *(dash + 1);
        entry.source = unescape(*(dash + 2));
        if (entry.mountPoint.empty() || entry.mountPoint[0] != '/')
            continue;
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<MountEntry> Volumes::readMounts() const
{
    return parseMountInfo(readSmallFile(proc_ + "/self/mountinfo"));
}

int32_t serialFromUuid(std::string_view uuid, std::string_view fsType)
{
    std::string digits;
    for (const char c : uuid) {
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digits.push_back(c);
        else if (c != '-')
            return 0;
    }
    if (digits.size() < 8)
        return 0;
    if (fsType == "ntfs" && digits.size() == 16)
        return static_cast<int32_t>(hexValue(std::string_view(digits).substr(8)));
    return static_cast<int32_t>(hexValue(std::string_view(digits).substr(0, 8)));
}

VolumeIdentity probeVolume(const std::string& deviceOrImage)
{
    VolumeIdentity identity;
    blkid_probe probe = blkid_new_probe_from_filename(deviceOrImage.c_str());
    if (!probe)
        return identity;
    blkid_probe_enable_superblocks(probe, 1);
    blkid_probe_set_superblocks_flags(probe,
                                      BLKID_SUBLKS_LABEL | BLKID_SUBLKS_UUID | BLKID_SUBLKS_TYPE);
    if (blkid_do_safeprobe(probe) == 0) {
        const char* value = nullptr;
        std::string type;
        if (blkid_probe_lookup_value(probe, "TYPE", &value, nullptr) == 0 && value)
            type = value;
        if (blkid_probe_lookup_value(probe, "LABEL", &value, nullptr) == 0 && value && *value)
            identity.label = utf8ToWide(value);
        if (blkid_probe_lookup_value(probe, "UUID", &value, nullptr) == 0 && value)
            identity.serial = serialFromUuid(value, type);
    }
    blkid_free_probe(probe);
    return identity;
}

VolumeIdentity Volumes::readVolumeInfo(std::u16string_view path)
{
    const std::vector<MountEntry> mounts = readMounts();
    const MountEntry* mount = holdingMount(mounts, wideToUtf8(normalizePath(path)));
    if (!mount || blockName(mount->source).empty())
        return {};
    const std::string device = dev_ + mount->source.substr(4);
    // Probing reads the disk: each mount of a device file is probed once.
    struct stat status;
    if (::stat(device.c_str(), &status) != 0)
        return {};
    const std::string key =
        mount->id + " " + mount->majorMinor + " " + device + " " + std::to_string(status.st_ino) +
        " " + std::to_string(status.st_mtim.tv_sec) + "." + std::to_string(status.st_mtim.tv_nsec);
    {
        const std::lock_guard lock(cacheMutex_);
        if (const auto found = cache_.find(key); found != cache_.end())
            return found->second;
    }
    const VolumeIdentity identity = probeVolume(device);
    const std::lock_guard lock(cacheMutex_);
    cache_[key] = identity;
    return identity;
}

void volumeSizes(std::u16string_view path, uint64_t& total, uint64_t& free)
{
    total = 0;
    free = 0;
    struct statvfs status;
    if (::statvfs(wideToUtf8(path).c_str(), &status) != 0)
        return;
    total = static_cast<uint64_t>(status.f_blocks) * status.f_frsize;
    free = static_cast<uint64_t>(status.f_bfree) * status.f_frsize;
}

std::vector<RemovableVolume> Volumes::removableVolumes()
{
    const std::vector<MountEntry> mounts = readMounts();
    std::vector<RemovableVolume> volumes;
    for (size_t i = 0; i < mounts.size(); ++i) {
        const MountEntry& entry = mounts[i];
        const std::string name = blockName(entry.source);
        if (name.empty() || !underMediaFolder(entry.mountPoint))
            continue;
        // A later mount on the same point hides this one.
        const bool hidden = std::any_of(
            mounts.begin() + static_cast<long>(i) + 1, mounts.end(),
            [&entry](const MountEntry& later) { return later.mountPoint == entry.mountPoint; });
        if (hidden)
            continue;
        const bool removable = trimmed(readSmallFile(diskFolder(name) + "/removable")) == "1";
        if (!removable && !onUsb(name))
            continue;
        volumes.push_back({utf8ToWide(entry.mountPoint), entry.source,
                           readVolumeInfo(utf8ToWide(entry.mountPoint))});
    }
    std::sort(volumes.begin(), volumes.end(),
              [](const RemovableVolume& a, const RemovableVolume& b) { return a.root < b.root; });
    return volumes;
}

bool Volumes::usbStorageIdentity(std::u16string_view path, int& vendor, int& product) const
{
    vendor = 0;
    product = 0;
    const std::vector<MountEntry> mounts = readMounts();
    const MountEntry* mount = holdingMount(mounts, wideToUtf8(normalizePath(path)));
    if (!mount || diskVendor(mount->source) != "Brevant")
        return false;
    vendor = 1647;
    product = 32768;
    return true;
}

MountWatcher::~MountWatcher()
{
    stop();
}

bool MountWatcher::start(std::function<void()> onChange, const std::string& procRoot)
{
    stop();
    mountFd_ = ::open((procRoot + "/self/mountinfo").c_str(), O_RDONLY | O_CLOEXEC);
    if (mountFd_ < 0)
        return false;
    stopFd_ = ::eventfd(0, EFD_CLOEXEC);
    if (stopFd_ < 0) {
        ::close(mountFd_);
        mountFd_ = -1;
        return false;
    }
    onChange_ = std::move(onChange);
    thread_ = std::thread([this] { run(); });
    return true;
}

void MountWatcher::stop()
{
    if (thread_.joinable()) {
        const uint64_t one = 1;
        if (::write(stopFd_, &one, sizeof one) < 0) {
        }
        thread_.join();
    }
    if (mountFd_ >= 0)
        ::close(mountFd_);
    if (stopFd_ >= 0)
        ::close(stopFd_);
    mountFd_ = -1;
    stopFd_ = -1;
}

void MountWatcher::run()
{
    char buffer[4096];
    // The table must be read once for the kernel to report the next change.
    const auto drain = [this, &buffer] {
        ::lseek(mountFd_, 0, SEEK_SET);
        while (::read(mountFd_, buffer, sizeof buffer) > 0) {
        }
    };
    drain();
    for (;;) {
        pollfd fds[2] = {{mountFd_, POLLPRI, 0}, {stopFd_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0)
            continue;
        if (fds[1].revents)
            return;
        if (fds[0].revents & (POLLPRI | POLLERR)) {
            drain();
            try {
                if (onChange_)
                    onChange_();
            } catch (...) {
            }
        }
    }
}

} // namespace sonavix
