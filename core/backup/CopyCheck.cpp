// Checking an offload's copy against its source, file by file, through
// folder descriptors on both sides.
#include "backup/CopyCheck.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <unordered_map>

#include "backup/BackupFiles.hpp"
#include "base/Paths.hpp"
#include "platform/FileSystem.hpp"
#include "platform/FolderChain.hpp"
#include "platform/Trash.hpp"

namespace fs = std::filesystem;

namespace BackupEngine {

namespace {

/// Whether `sourceName` (in `sourceFolder`) has an exact copy at `targetName`
/// (in `targetFolder`), its mode and attributes too as far as `holding` says
/// the destination keeps them. The check decides whether the source may go
/// to the Trash, so sizes alone are not enough: a stale copy of a rewritten
/// file has the same size. `path` and `copyPath` name the two files for the hooks.
bool sameCopy(int sourceFolder, const char* sourceName, int targetFolder, const char* targetName,
              const std::string& path, const std::string& copyPath, const Attributes::Holding& holding) {
    return !attributeFault(path) &&
           BackupFiles::sameContentAt(sourceFolder, sourceName, targetFolder, targetName, path, copyPath) &&
           Attributes::sameAt(sourceFolder, sourceName, targetFolder, targetName, holding);
}

/// The name in the open folder `folder` of the copy of `name`, seen through
/// the folder's own listing where the destination ignores case; none where
/// not exactly one name there takes its place.
std::optional<std::string> copyNameIn(const CopyPlace& copy, int folder, const std::string& name) {
    return spellingAt(folder, name, copy.ignoringCase);
}

/// Compares every regular file below the source folder (`sourceFd`, taken
/// over) with the file of the same relative path below the copy's folder. A file
/// whose copy differs or is missing is listed and the walk goes on, so the
/// offload can copy those again; an entry that cannot be read ends the check
/// incomplete, since an unread entry may not have been copied, and so does
/// a cancel. Every entry met is stamped. Both trees are walked one component
/// at a time through folder descriptors, so no depth is too deep to check.
/// The user's trash folders are passed over, as the copy passes them over.
CopyCheck checkFolder(int sourceFd, const std::string& sourceRoot, const CopyPlace& copy,
                      const std::set<std::string>& passOver, SourceStamps& stamps, const CancelTokenPtr& cancel) {
    const auto trashes = Trash::folderIdentities();
    struct Level {
        std::vector<std::string> names;
        size_t next = 0;
        size_t pathLength = 0;
        bool targetOpen = false;  // a missing target folder fails only at a file below it
        /// Where the destination ignores case: the target folder's names by
        /// their place, and the places the source's names took so far.
        std::unordered_map<std::string, std::vector<std::string>> copies;
        std::set<std::string> taken;
    };
    CopyCheck check;
    auto incomplete = [&] {
        check.complete = false;
        return check;
    };
    FolderChain sources, targets;
    if (sources.adopt(sourceFd) < 0) return incomplete();
    const std::string& targetRoot = copy.path;
    int targetFd = copy.folder.fd.valid() ? ::fcntl(copy.folder.fd.get(), F_DUPFD_CLOEXEC, 0) : -1;
    std::vector<Level> levels(1);
    levels[0].pathLength = sourceRoot.size();
    levels[0].targetOpen = targetFd >= 0 && targets.adopt(targetFd) >= 0;
    // A lookup by name would go through the kernel's case-exact name cache,
    // and could find there a copy that the disk has since replaced with
    // that of a name spelled otherwise: each copy is found in its folder's
    // listing, and must be the only name that takes its place.
    auto listCopies = [&](Level& level) {
        if (level.targetOpen && copy.ignoringCase) level.copies = namesByPlace(targets.innermost());
    };
    auto copyName = [&](Level& level, const std::string& name) -> std::optional<std::string> {
        if (!level.targetOpen) return std::nullopt;
        if (!copy.ignoringCase) return name;
        const std::string place = Archive::folded(name);
        const auto found = level.copies.find(place);
        if (!level.taken.insert(place).second || found == level.copies.end() || found->second.size() != 1)
            return std::nullopt;
        return found->second.front();
    };
    // A folder whose mode did not arrive may show its names to anyone.
    auto sameFolder = [&] {
        return Attributes::sameAt(sources.innermost(), ".", targets.innermost(), ".", copy.holding);
    };
    if (levels[0].targetOpen && !sameFolder()) return incomplete();
    listCopies(levels[0]);
    if (readNames(sources.innermost(), levels[0].names) != 0) return incomplete();
    std::string path = sourceRoot;
    while (!levels.empty()) {
        if (isCancelled(cancel)) return incomplete();
        Level& level = levels.back();
        if (level.next == level.names.size()) {
            sources.leave();
            if (level.targetOpen) targets.leave();
            levels.pop_back();
            continue;
        }
        const std::string& name = level.names[level.next++];
        path.resize(level.pathLength);
        if (!path.ends_with("/")) path += '/';
        path += name;
        struct stat info;
        if (attributeFault(path) || ::fstatat(sources.innermost(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            return incomplete();
        stamps.add(info);
        if (S_ISDIR(info.st_mode) && trashes.count({info.st_dev, info.st_ino})) continue;
        if (S_ISDIR(info.st_mode)) {
            if (!FileSystem::canOpenFolder(path)) return incomplete();
            const auto copied = copyName(level, name);
            if (sources.enter(name.c_str(), info.st_dev, info.st_ino) < 0) return incomplete();
            Level child;
            child.pathLength = path.size();
            child.targetOpen = copied && targets.enter(copied->c_str()) >= 0;
            if (child.targetOpen && !sameFolder()) return incomplete();
            if (readNames(sources.innermost(), child.names) != 0) return incomplete();
            listCopies(child);
            levels.push_back(std::move(child));
        } else if (S_ISREG(info.st_mode) && !passOver.count(name)) {
            const auto copied = copyName(level, name);
            if (!copied || !sameCopy(sources.innermost(), name.c_str(), targets.innermost(), copied->c_str(), path,
                                     targetRoot + path.substr(sourceRoot.size()), copy.holding))
                check.differing.insert({info.st_dev, info.st_ino});
            else
                check.noteCopy(targets.innermost(), copied->c_str(), path.substr(sourceRoot.size()),
                               sources.innermost(), name.c_str());
        } else if (S_ISLNK(info.st_mode)) {
            auto text = BackupFiles::linkText(sources.innermost(), name);
            const auto copied = copyName(level, name);
            if (!copied || !text || BackupFiles::linkText(targets.innermost(), *copied) != text) return incomplete();
        }
    }
    return check;
}

/// The folders of the copy below a copy place, each opened and (where the
/// destination ignores case) listed once, however many of its files the
/// second look after the move asks for.
class CopyFolders {
public:
    explicit CopyFolders(const CopyPlace& copy) : copy(copy) {}

    /// The open folder holding the copy of the file at `relative` below the
    /// source, and the copy's name there; none where it has no copy.
    std::optional<std::pair<int, std::string>> copyOf(const std::string& relative) {
        std::vector<std::string> parts = components(relative);
        const std::string name = parts.back();
        parts.pop_back();
        std::string key;
        Folder* folder = &at(key, [&] { return openTargetChain(copy.folder.fd.get(), {}, false); });
        for (const auto& part : parts) {
            const auto copied = nameIn(*folder, part);
            if (!copied) return std::nullopt;
            const TargetFolder& parent = folder->opened;
            key = Paths::joined(key, part);
            folder = &at(key, [&] { return openChild(parent, *copied, false); });
        }
        if (!folder->opened.fd.valid()) return std::nullopt;
        const auto copied = nameIn(*folder, name);
        if (!copied) return std::nullopt;
        return std::pair{folder->opened.fd.get(), *copied};
    }

private:
    struct Folder {
        TargetFolder opened;
        std::optional<std::unordered_map<std::string, std::vector<std::string>>> places;
    };

    /// The folder kept under `key` (its path below the source), opened by
    /// `open` the first time.
    template <typename Open>
    Folder& at(const std::string& key, Open&& open) {
        auto [found, made] = folders.try_emplace(key);
        if (made) found->second.opened = open();
        return found->second;
    }

    std::optional<std::string> nameIn(Folder& folder, const std::string& name) {
        if (!copy.ignoringCase) return name;
        if (!folder.opened.fd.valid()) return std::nullopt;
        if (!folder.places) folder.places = namesByPlace(folder.opened.fd.get());
        return spellingIn(*folder.places, name);
    }

    const CopyPlace& copy;
    std::map<std::string, Folder> folders;
};

}  // namespace

void CopyCheck::noteCopy(int folder, const char* name, std::string below, int sourceFolder, const char* sourceName) {
    struct stat info;
    if (::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return;
    copies.push_back({std::move(below), static_cast<int64_t>(info.st_size), static_cast<int64_t>(info.st_mtim.tv_sec),
                      static_cast<int64_t>(info.st_mtim.tv_nsec), Archive::identityAt(sourceFolder, sourceName)});
}

CopyPlace placeBelow(const TargetFolder& held, const std::string& source, bool isDirectory, const std::string& target,
                     bool ignoringCase) {
    CopyPlace place;
    place.path = target;
    place.ignoringCase = ignoringCase;
    std::vector<std::string> parts = components(relativeTarget(source));
    if (!isDirectory) {
        place.name = parts.back();
        parts.pop_back();
    }
    place.folder = openTargetChain(held.fd.get(), parts, false, held.error);
    place.holding = Attributes::holdingAt(held.fd.get(), target);
    return place;
}

CopyPlace placeAt(const std::string& target, bool isDirectory) {
    CopyPlace place;
    place.path = target;
    std::string folder = target;
    if (!isDirectory) {
        place.name = std::string(Paths::lastComponentView(target));
        folder = fs::path(target).parent_path().string();
    }
    place.ignoringCase = Archive::ignoresCase(folder);
    place.folder.fd = UniqueFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    place.holding = Attributes::holdingAt(place.folder.fd.get(), folder);
    return place;
}

CopyCheck checkLocal(const std::string& source, const CopyPlace& copy, SourceStamps& stamps,
                     const CancelTokenPtr& cancel) {
    CopyCheck check;
    check.complete = false;
    struct stat info;
    if (!stamps.addRoot(source, info)) return check;
    // A source that changed its kind since the copy has none to compare with.
    if (S_ISDIR(info.st_mode) != copy.name.empty()) return check;
    if (!S_ISDIR(info.st_mode)) {
        check.complete = true;
        const int folder = copy.folder.fd.get();
        const auto copied = folder < 0 ? std::nullopt : copyNameIn(copy, folder, copy.name);
        if (!copied || !sameCopy(AT_FDCWD, source.c_str(), folder, copied->c_str(), source, copy.path, copy.holding))
            check.differing.insert({info.st_dev, info.st_ino});
        else
            check.noteCopy(folder, copied->c_str(), "", AT_FDCWD, source.c_str());
        return check;
    }
    if (!FileSystem::canOpenFolder(source)) return check;
    int fd = ::open(source.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return check;
    const std::set<std::string> passOver(BackupOptions::offloadExcludes.begin(), BackupOptions::offloadExcludes.end());
    return checkFolder(fd, source, copy, passOver, stamps, cancel);
}

CopyCheck checkCopy(const std::string& source, const BackupDestination& destination, const std::string& target,
                    const CopyPlace& copy, SourceStamps& stamps, bool stampedBeforeCopy, const CancelTokenPtr& cancel) {
    if (!destination.rcloneRemote) {
        stamps = SourceStamps();
        return checkLocal(source, copy, stamps, cancel);
    }
    CopyCheck check;
    check.complete = stampedBeforeCopy && verifyRclone(source, target);
    return check;
}

SourceStamps::SameAsChecked recheck(const std::string& source, const BackupDestination& destination,
                                    const CopyPlace& copy) {
    if (destination.rcloneRemote) return [](int, const std::string&, const std::string&) { return true; };
    auto folders = std::make_shared<CopyFolders>(copy);
    return [source, &copy, folders](int folder, const std::string& name, const std::string& relative) {
        if (relative.empty()) {
            const auto copied = copyNameIn(copy, copy.folder.fd.get(), copy.name);
            return copied && sameCopy(folder, name.c_str(), copy.folder.fd.get(), copied->c_str(), source, copy.path,
                                      copy.holding);
        }
        const auto& passOver = BackupOptions::offloadExcludes;
        if (std::find(passOver.begin(), passOver.end(), name) != passOver.end()) return true;
        const auto copied = folders->copyOf(relative);
        return copied && sameCopy(folder, name.c_str(), copied->first, copied->second.c_str(), joined(source, relative),
                                  joined(copy.path, relative), copy.holding);
    };
}

}  // namespace BackupEngine
