#include "platform/ItemTree.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "base/DirectoryStream.hpp"
#include "base/Paths.hpp"
#include "platform/FolderChain.hpp"
#include "platform/FolderDescent.hpp"

namespace ItemTree {

namespace {

/// Every name in the open folder `fd` but "." and "..", read through a
/// stream of its own that is closed again before the names are visited. A
/// folder that cannot be read through to its end reports the error.
std::vector<std::string> entryNames(int fd, const Visitor& visitor) {
    std::vector<std::string> names;
    int copy = ::dup(fd);
    if (copy < 0) {
        visitor.failed(errno);
        return names;
    }
    DirectoryStream directory(copy);
    if (!directory.valid()) {
        visitor.failed(errno);
        return names;
    }
    // The copy shares its reading position with `fd`, which may have been
    // listed before.
    directory.rewind();
    int error = 0;
    while (auto name = directory.next(error)) names.push_back(std::move(*name));
    if (error != 0) visitor.failed(error);
    return names;
}

/// Whether a folder opened as `opened` is where another file system, or a
/// folder bound elsewhere, is mounted: neither belongs to the item being
/// walked.
bool isMountedHere(const struct statx& opened, dev_t itemDevice) {
    if (opened.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) return opened.stx_attributes & STATX_ATTR_MOUNT_ROOT;
    // Kernels that cannot tell: another device at least is another file
    // system (a btrfs subvolume too, which is only left in place then).
    return ::makedev(opened.stx_dev_major, opened.stx_dev_minor) != itemDevice;
}

/// A folder of the walk: its path below the item and its name in its parent.
struct Folder {
    std::string path;
    std::string name;
};

/// Visits the entries of the open folder `fd` at `path` and returns its subfolders.
std::vector<Folder> visitEntries(int fd, const std::string& path, const Visitor& visitor) {
    std::vector<Folder> folders;
    std::vector<std::string> names = entryNames(fd, visitor);
    // Visited once the listing is complete: a visitor that removes entries
    // would otherwise disturb the reading of the folder.
    for (auto& name : names) {
        struct statx status {};
        if (const int error = visitor.read(fd, name.c_str(), status)) {
            visitor.failed(error);
            continue;
        }
        visitor.visit(fd, name.c_str(), status, false);
        if (S_ISDIR(status.stx_mode)) folders.push_back({below(path, name), std::move(name)});
    }
    return folders;
}

}  // namespace

std::string below(const std::string& path, const std::string& name) {
    return path.empty() ? name : Paths::joined(path, name);
}

int statusOf(int folder, const char* name, struct statx& status) {
    return ::statx(folder, name, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &status) == 0 ? 0 : errno;
}

void walk(int folder, const std::string& name, const Visitor& visitor) {
    struct statx status {};
    if (const int error = visitor.read(folder, name.c_str(), status)) {
        visitor.failed(error);
        return;
    }
    visitor.visit(folder, name.c_str(), status, true);
    if (!S_ISDIR(status.stx_mode)) return;
    const dev_t itemDevice = ::makedev(status.stx_dev_major, status.stx_dev_minor);

    FolderChain chain;
    auto enter = [&](const Folder& entered) {
        int fd = -1;
        if (chain.depth() == 0)
            fd = chain.enter(entered.name.c_str(), itemDevice, status.stx_ino, folder);
        else if (chain.innermost() < 0)
            errno = ENOENT;  // the parent is no longer where the walk left it
        else
            fd = chain.enter(entered.name.c_str());
        if (fd < 0) {
            visitor.failed(errno);
            return -1;
        }
        // What was opened, not what was listed, is what the visitor judges.
        struct statx opened {};
        int error = ::statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &opened) == 0 ? 0 : errno;
        // What cannot be told is not entered, so a removal never goes there.
        if (error == 0 && isMountedHere(opened, itemDevice)) error = EBUSY;
        if (error == 0 && visitor.enter(fd, entered.path, opened)) return fd;
        chain.leave();
        if (error != 0) visitor.failed(error);
        return -1;
    };
    auto list = [&](int fd, const Folder& listed) { return visitEntries(fd, listed.path, visitor); };
    auto leave = [&](const Folder& left) {
        const int parent = chain.depth() == 0 ? folder : chain.innermost();
        // A parent that is no longer where the walk left it is not touched.
        if (parent < 0)
            visitor.failed(ENOENT);
        else
            visitor.leave(parent, left.name.c_str(), left.path);
    };
    FolderDescent::walk(chain, Folder{"", name}, enter, list, leave);
}

}  // namespace ItemTree
