// Who each item of the Trash is: an emptying that keeps to what the user was
// shown tells the items apart by this, never by the date a record gives,
// which is local time to the second, in whatever zone the program that
// trashed it ran.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <ctime>

#include "platform/Trash.hpp"

namespace Trash {

namespace Detail {

std::optional<ItemOrigin> originAt(int folder, const std::string& name, unsigned type, ino_t inode) {
    UniqueFd item;
    if (type == S_IFREG || type == S_IFDIR)
        item = UniqueFd(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    // A generation decides by itself, whichever inode the name held by the
    // time it was opened: another's is another number.
    int generation = 0;
    if (item.valid() && ::ioctl(item.get(), FS_IOC_GETVERSION, &generation) == 0 && generation != 0)
        return ItemOrigin{static_cast<uint32_t>(generation), std::nullopt};
    struct statx status {};
    const int flags = AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT | (item.valid() ? AT_EMPTY_PATH : 0);
    if (::statx(item.valid() ? item.get() : folder, item.valid() ? "" : name.c_str(), flags, STATX_INO | STATX_BTIME,
                &status) != 0)
        return ItemOrigin{};
    if (status.stx_ino != inode) return std::nullopt;
    ItemOrigin origin;
    if (status.stx_mask & STATX_BTIME) origin.born = Stamp{status.stx_btime.tv_sec, status.stx_btime.tv_nsec};
    return origin;
}

}  // namespace Detail

std::optional<EntryIdentity> identityOf(const Entry& entry) {
    struct stat status {};
    if (!entry.trash->files.valid() || Hooks::active().statusAt(entry.trash->files.get(), entry.name, status) != 0)
        return std::nullopt;
    return EntryIdentity{entry.trash->path,
                         entry.name,
                         status.st_dev,
                         status.st_ino,
                         static_cast<unsigned>(status.st_mode & S_IFMT),
                         static_cast<int64_t>(status.st_ctim.tv_sec),
                         static_cast<int64_t>(status.st_ctim.tv_nsec)};
}

std::optional<ItemOrigin> originOf(const Entry& entry, const EntryIdentity& identity) {
    if (!entry.trash->files.valid()) return std::nullopt;
    return Hooks::active().originAt(entry.trash->files.get(), entry.name, identity.type, identity.inode);
}

Stamp stampNow() {
    // The coarse clock is the one the kernel stamps files with; the precise
    // one may read later than a stamp given after it.
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return Stamp{now.tv_sec, now.tv_nsec};
}

namespace {

/// Whether whatever was stamped at `stamp` surely came before `since`. A
/// stamp of whole seconds comes from a clock that may tick in steps of two
/// (FAT's), which put anything stamped after `since` down to as much as a
/// second before it.
bool surelyBefore(const Stamp& stamp, const Stamp& since) {
    if (stamp.nanoseconds == 0) return stamp.seconds + 1 < since.seconds;
    return stamp < since;
}

}  // namespace

Sameness samenessOf(const EntryIdentity& identity, const ItemOrigin& origin, const MeasuredItem& measured) {
    const ItemOrigin& then = measured.origin;
    if (origin.generation != 0 && then.generation != 0)
        return origin.generation == then.generation ? Sameness::same : Sameness::other;
    if (origin.born && then.born && *origin.born != *then.born) return Sameness::other;
    const Stamp stamp = origin.born && then.born ? *then.born
                                                 : Stamp{identity.changedSeconds, identity.changedNanoseconds};
    return surelyBefore(stamp, measured.since) ? Sameness::same : Sameness::unsure;
}

}  // namespace Trash
