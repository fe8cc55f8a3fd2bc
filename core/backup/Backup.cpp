// A backup run: the checks before it starts, the copy (local or by rclone)
// and its record in the history; where the backup of a path lands; and the
// test hooks, none by default.
#include "backup/Backup.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "backup/Archive.hpp"
#include "backup/Private.hpp"
#include "backup/SourceStamps.hpp"
#include "base/DisplayText.hpp"
#include "base/Paths.hpp"
#include "config/Rclone.hpp"
#include "platform/Host.hpp"
#include "platform/Leases.hpp"
#include "platform/Mounts.hpp"
#include "platform/OpenFiles.hpp"
#include "text/Localization.hpp"

namespace Backup {

Hooks& Hooks::active() {
    static Hooks hooks{
        .readAttributes = [](const std::string&) { return 0; },
        .copyContents = [](const std::string&, int64_t) { return 0; },
        .readsEndAt = [](const std::string&) { return std::optional<int64_t>(); },
        .folderMade = [](int, const std::string&) {},
        .afterCheck = [] {},
        .readStamp = [](struct stat&) {},
        .stampStep = [] { return SourceStamps::stampStep; },
        .openDestination =
            [](const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); },
        .flushCopies = [](const std::string&) { return 0; },
        .syncDestination = [](int fd) { return ::syncfs(fd) == 0 ? 0 : errno; },
        .takeLease = [](int fd) { return Leases::take(fd, Leases::Kind::write); },
        .openElsewhere = [] { return OpenFiles::heldByOtherProcesses(); },
        .foldersInUse = [] { return OpenFiles::foldersInUseByOtherProcesses(); },
    };
    return hooks;
}

}  // namespace Backup

namespace BackupEngine {

namespace {

namespace fs = std::filesystem;

/// Whether the folder `outer` is `inner` or one of the folders above it, by
/// device and inode, walking up from `inner` through "..": a bind mount of
/// `outer` names it under a path of its own, which no text compares with.
/// `innerFolder`, when open (not -1), is the folder `inner` names, and is
/// what is compared.
bool aboveByIdentity(const std::string& inner, const std::string& outer, int innerFolder) {
    struct stat wanted, at, up;
    if (::stat(outer.c_str(), &wanted) != 0 || !S_ISDIR(wanted.st_mode)) return false;
    auto same = [&](const struct stat& info) { return info.st_dev == wanted.st_dev && info.st_ino == wanted.st_ino; };
    if ((innerFolder >= 0 ? ::fstat(innerFolder, &at) : ::stat(inner.c_str(), &at)) != 0) return false;
    if (same(at)) return true;
    // A file's folder is where the walk starts.
    const std::string start = S_ISDIR(at.st_mode) ? inner : fs::path(inner).parent_path().string();
    UniqueFd folder(innerFolder >= 0 ? ::fcntl(innerFolder, F_DUPFD_CLOEXEC, 0)
                                     : ::open(start.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid() || ::fstat(folder.get(), &at) != 0) return false;
    // The root is its own parent; the bound guards against a file system that answers otherwise.
    for (int depth = 0; depth < 4096; ++depth) {
        if (same(at)) return true;
        UniqueFd parent(::openat(folder.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!parent.valid() || ::fstat(parent.get(), &up) != 0) return false;
        if (up.st_dev == at.st_dev && up.st_ino == at.st_ino) return false;
        folder = std::move(parent);
        at = up;
    }
    return false;
}

/// The file system of `path` (links resolved), by its device in the mount
/// table, and the path's place within it: a bind mount shows there which
/// folder of its file system it mounts. None where the table cannot tell.
std::optional<std::pair<std::string, std::string>> placeInFileSystem(const std::string& path) {
    const auto resolved = weaklyCanonical(path);
    const auto table = Mounts::readTable();
    if (!resolved || !table) return std::nullopt;
    const auto mounts = Mounts::parse(*table);
    const Mounts::Mount* mount = Mounts::holding(mounts, *resolved);
    if (!mount) return std::nullopt;
    std::string below = resolved->substr(mount->mountPoint.size());
    while (below.starts_with("/")) below.erase(0, 1);
    return std::pair{std::to_string(mount->major) + ":" + std::to_string(mount->minor),
                     below.empty() ? mount->root : Paths::joined(mount->root, below)};
}

/// Whether `inner` is `outer` or inside it: as written, once links are
/// resolved, by identity up from `inner` (from `innerFolder`, the folder it
/// names held open, unless -1), and by their places in their file system, so
/// every way of naming one folder twice is seen.
bool liesWithin(const std::string& inner, const std::string& outer, int innerFolder = -1) {
    if (Paths::isInside(inner, outer)) return true;
    auto resolvedInner = weaklyCanonical(inner), resolvedOuter = weaklyCanonical(outer);
    if (resolvedInner && resolvedOuter && Paths::isInside(*resolvedInner, *resolvedOuter)) return true;
    if (aboveByIdentity(inner, outer, innerFolder)) return true;
    // A bind mount of a folder inside `outer`, mounted elsewhere, leads up
    // to where it is mounted: only the table knows where it comes from.
    const auto innerPlace = placeInFileSystem(inner), outerPlace = placeInFileSystem(outer);
    return innerPlace && outerPlace && innerPlace->first == outerPlace->first &&
           Paths::isInside(innerPlace->second, outerPlace->second);
}

}  // namespace

std::string relativeTarget(const std::string& path) {
    const std::string home = Paths::home();
    // Text every path below the home starts with, compared as text only.
    const std::string prefix = home.ends_with("/") ? home : home + "/";
    std::string place;
    if (path == home)
        place = "Home";
    else if (path.starts_with(prefix))
        place = path.substr(prefix.size());
    else
        place = "_root" + path;
    return Paths::joined(Paths::joined(Destinations::backupFolderName, Host::computerName()), place);
}

std::string targetDescription(const std::string& source, const BackupDestination& destination) {
    const std::string relative = relativeTarget(Paths::expandGiven(source));
    if (destination.rcloneRemote) return onRemote(*destination.rcloneRemote, components(relative));
    return Paths::joined(destination.path.value_or(""), relative);
}

std::string onRemote(const std::string& remote, const std::vector<std::string>& parts) {
    // Relative, never from the remote's "/": on a server that is another
    // folder than the user's, where the copies go.
    std::string relative;
    for (const auto& part : parts) relative += (relative.empty() ? "" : "/") + part;
    return Rclone::remotePath(remote, relative);
}

std::string copyTarget(const std::string& source, bool isDirectory, const BackupDestination& destination) {
    std::string relative = relativeTarget(source);
    if (!destination.rcloneRemote) return Paths::joined(destination.path.value_or(""), relative);
    if (!isDirectory) relative = relative.substr(0, relative.rfind('/'));
    return onRemote(*destination.rcloneRemote, components(relative));
}

BackupReport run(const std::string& source, const BackupDestination& destination, const BackupOptions& options,
                 const CancelTokenPtr& cancel, const BackupProgressHandler& progress) {
    const Host::NameHold name;
    std::optional<TargetFolder> held;
    BackupReport report = runHeld(source, destination, options, held, cancel, progress);
    if (!options.dryRun) BackupHistory::record(report);
    return report;
}

BackupReport runHeld(const std::string& sourcePath, const BackupDestination& destination, const BackupOptions& options,
                     std::optional<TargetFolder>& held, const CancelTokenPtr& cancel,
                     const BackupProgressHandler& progress) {
    const std::string source = Paths::expandGiven(sourcePath);
    struct stat info;
    if (::stat(source.c_str(), &info) != 0)
        throw OstrevaneError(L("要备份的路径不存在: %@", DisplayText::path(source)));
    const bool isDirectory = S_ISDIR(info.st_mode);
    if (!destination.available) throw OstrevaneError(L("备份目的地“%@”不可用", destination.name));
    if (destination.path) {
        const std::string& path = *destination.path;
        // Checked at every run: a destination found available may have been unplugged since.
        const bool volumeGone = destination.id.starts_with(Destinations::volumeIdPrefix) && !Mounts::isMounted(path);
        if (volumeGone || Mounts::awaitsItsVolume(path) || Destinations::awaitsItsDrive(path))
            throw OstrevaneError(
                L("备份目的地“%@”当前不可用。%@", destination.name, L("目录当前不可用(外置磁盘未连接?)")));
        // The folder the run will write into is the one compared: the path may lead elsewhere by then.
        if (!destination.rcloneRemote && !held) held = openDestination(path);
        if (liesWithin(path, source, held ? held->fd.get() : -1))
            throw OstrevaneError(L("备份目的地位于要备份的文件夹内部,会造成循环复制。"));
        if (liesWithin(source, Paths::joined(path, Destinations::backupFolderName)))
            throw OstrevaneError(L("不能备份备份目录本身。"));
    }
    // Whether a remote ignores case cannot be told from here: taken as if it did.
    const bool ignoringCase = !destination.path || Archive::ignoresCase(*destination.path);
    if (auto twin = Archive::layoutTwin(source, ignoringCase))
        throw OstrevaneError(L("%@ 在目的地会与 %@ 的备份占同一位置,两者会互相覆盖;请把它改名或移到别处再备份。",
                               DisplayText::path(Paths::abbreviate(source)),
                               DisplayText::path(Paths::abbreviate(*twin))));

    if (!destination.rcloneRemote && !destination.path) throw OstrevaneError(L("目的地没有本地路径"));
    if (!destination.rcloneRemote && !held) held = openDestination(*destination.path);
    return destination.rcloneRemote ? runRclone(source, destination, options, cancel, progress)
                                    : copyLocally(source, isDirectory, destination, *held, options, cancel, progress);
}

}  // namespace BackupEngine
