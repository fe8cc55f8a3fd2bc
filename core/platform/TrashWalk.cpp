// Walking an item of the Trash. Measuring it, taking its digest again and
// removing it are one walk, and it goes only where it may: a measurement
// into every folder, recording each one; the others only into the folders
// the measurement recorded, each while it is still the folder recorded at
// its place. A folder of the user's renamed into a measured item meanwhile is
// never listed, let alone emptied.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <system_error>

#include "base/Paths.hpp"
#include "platform/ItemTree.hpp"
#include "platform/Trash.hpp"

namespace Trash {

namespace {

dev_t deviceOf(const struct statx& status) { return ::makedev(status.stx_dev_major, status.stx_dev_minor); }

/// The origin of an entry read as `status`: its birth time where the disk
/// gives one, else the generation of `fd`, the entry opened (-1: not open).
ItemOrigin originFrom(const struct statx& status, int fd) {
    if (status.stx_mask & STATX_BTIME) return ItemOrigin{0, Stamp{status.stx_btime.tv_sec, status.stx_btime.tv_nsec}};
    int generation = 0;
    if (fd >= 0 && ::ioctl(fd, FS_IOC_GETVERSION, &generation) == 0)
        return ItemOrigin{static_cast<uint32_t>(generation), std::nullopt};
    return ItemOrigin{};
}

/// The origin of the entry `name` of `folder`, read as `status`. Only a file
/// or a folder is opened for its generation, and only where no birth time
/// tells: opening anything else can act on a device or wait on a pipe.
ItemOrigin originAt(int folder, const char* name, const struct statx& status) {
    if ((status.stx_mask & STATX_BTIME) || !(S_ISREG(status.stx_mode) || S_ISDIR(status.stx_mode)))
        return originFrom(status, -1);
    UniqueFd item(::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    return originFrom(status, item.get());
}

/// One walked entry's share of a digest. Shares are added up, so the digest
/// does not depend on the order a folder lists its names in. What changes
/// the change time of a file and nothing else (a link of it made or removed
/// elsewhere) leaves it as it was; a file put on a freed inode number has
/// another origin.
uint64_t shareOf(const struct statx& status, const ItemOrigin& origin) {
    uint64_t share = 0xcbf29ce484222325u;
    const Stamp born = origin.born.value_or(Stamp{});
    for (const uint64_t field :
         {static_cast<uint64_t>(deviceOf(status)), static_cast<uint64_t>(status.stx_ino),
          static_cast<uint64_t>(status.stx_mode & S_IFMT), static_cast<uint64_t>(status.stx_size),
          static_cast<uint64_t>(status.stx_mtime.tv_sec), static_cast<uint64_t>(status.stx_mtime.tv_nsec),
          static_cast<uint64_t>(origin.generation), static_cast<uint64_t>(born.seconds),
          static_cast<uint64_t>(born.nanoseconds)}) {
        share ^= field;
        share *= 0x100000001b3u;
        share ^= share >> 29;
    }
    return share;
}

/// The share of the entry `name` of `folder`, read as `status`.
uint64_t shareAt(int folder, const char* name, const struct statx& status) {
    return shareOf(status, originAt(folder, name, status));
}

/// What one walk of an item does on its way down: `visit` as ItemTree
/// says, and `leave` and `failed` when given; where it reads and goes in is
/// the walk's own.
struct ItemWalk : ItemTree::Visitor {
    /// The folders to go into; none: every folder. Each is recorded in
    /// `record`, when given, as it was found once opened.
    const MeasuredFolders* measured = nullptr;
    MeasuredFolders* record = nullptr;
    /// A folder not gone into because it is not the one measured at its
    /// place, by its path below the item.
    std::function<void(const std::string& path)> unmeasured = [](const std::string&) {};

    ItemWalk() {
        leave = [](int, const char*, const std::string&) {};
        failed = [](int) {};
    }
};

/// The one walk of the item `name` of the open files/ folder `files`.
void walk(int files, const std::string& name, ItemWalk& walking) {
    walking.read = Hooks::active().entryStatus;
    walking.enter = [&](int fd, const std::string& path, const struct statx& opened) {
        if (!walking.record && !walking.measured) return true;
        const MeasuredFolder found{deviceOf(opened), opened.stx_ino, originFrom(opened, fd)};
        if (walking.record) walking.record->insert_or_assign(path, found);
        if (!walking.measured) return true;
        const auto known = walking.measured->find(path);
        if (known != walking.measured->end() && known->second == found) return true;
        walking.unmeasured(path);
        return false;
    };
    ItemTree::walk(files, name, walking);
}

}  // namespace

namespace Detail {

void measureItem(int files, const std::string& name, MeasuredFolders* folders, uint64_t* content,
                 const std::function<void(const struct statx& status, bool item)>& count) {
    ItemWalk walking;
    walking.record = folders;
    walking.visit = [&](int folder, const char* entry, const struct statx& status, bool item) {
        count(status, item);
        if (content) *content += shareAt(folder, entry, status);
    };
    walk(files, name, walking);
}

void removeItem(int folder, const std::string& name, const std::string& path, const MeasuredEntry& measured,
                std::vector<std::string>& unmeasured) {
    const auto& [identity, item] = measured;
    int firstError = 0;
    auto note = [&](int error) {
        if (firstError == 0) firstError = error;
    };
    // The folders that still hold something left on purpose, by their path
    // below the item: emptied as far as they may be, never removed.
    std::set<std::string> holding;
    auto keep = [&](const std::string& below) {
        unmeasured.push_back(Paths::joined(path, below));
        for (std::string above = below; !above.empty();) {
            const size_t slash = above.rfind('/');
            above.resize(slash == std::string::npos ? 0 : slash);
            holding.insert(above);
        }
    };
    ItemWalk walking;
    walking.measured = &item.folders;
    walking.unmeasured = keep;
    walking.failed = note;
    walking.visit = [&](int parent, const char* entry, const struct statx& status, bool isItem) {
        // A folder is judged as it is opened, and removed once left. Anything
        // else goes by its name (Linux removes names, never inodes): the item
        // itself only while that name is the inode measured.
        if (S_ISDIR(status.stx_mode)) return;
        if (isItem && (deviceOf(status) != identity.device || status.stx_ino != identity.inode ||
                       (status.stx_mode & S_IFMT) != identity.type))
            return keep("");
        if (::unlinkat(parent, entry, 0) != 0) note(errno);
    };
    walking.leave = [&](int parent, const char* entry, const std::string& below) {
        if (!holding.count(below) && ::unlinkat(parent, entry, AT_REMOVEDIR) != 0) note(errno);
    };
    walk(folder, name, walking);
    if (firstError == 0) return;
    // Another program (a file manager emptying too) may have removed it, or
    // part of it, meanwhile: an item that is gone is removed all the same.
    struct stat status {};
    if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT)
        throw std::system_error(firstError, std::generic_category(), path);
}

}  // namespace Detail

uint64_t contentOf(const Entry& entry, const MeasuredItem& measured) {
    uint64_t content = 0;
    if (!entry.trash->files.valid()) return content;
    ItemWalk walking;
    walking.measured = &measured.folders;
    walking.visit = [&](int folder, const char* name, const struct statx& status, bool) {
        content += shareAt(folder, name, status);
    };
    walk(entry.trash->files.get(), entry.name, walking);
    return content;
}

void removeEntry(const Entry& entry, const MeasuredEntry& measured, std::vector<std::string>& unmeasured) {
    const size_t before = unmeasured.size();
    Hooks::active().removeItem(entry.trash->files.get(), entry.name, entry.path(), measured, unmeasured);
    // What is left keeps its record, so it can still be listed and restored.
    if (unmeasured.size() == before && entry.trash->info.valid())
        ::unlinkat(entry.trash->info.get(), (entry.name + ".trashinfo").c_str(), 0);
}

}  // namespace Trash
