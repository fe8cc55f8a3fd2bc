/*
 * Records what an item was when it was seen and later judges whether an entry is still that item.
 * take() stamps the time, then reads the link-level status and, through the Trash hook, the item's
 * origin. For regular files it also keeps size and modification time. compare() and
 * arrivedAsChecked() read the status again and hand the origins to Trash for the final judgement.
 */
#include "platform/ItemIdentity.hpp"

#include <fcntl.h>

#include "platform/FolderChain.hpp"
#include "platform/Trash.hpp"

namespace ItemIdentity {

namespace {

Trash::Stamp stampOf(const struct timespec& time) { return Trash::Stamp{time.tv_sec, time.tv_nsec}; }

unsigned typeOf(const struct stat& status) { return static_cast<unsigned>(status.st_mode & S_IFMT); }

/// Whether two origins read of one inode number belong to two items: a
/// generation or a birth time, known both times, that differs.
bool toldApart(const Trash::ItemOrigin& a, const Trash::ItemOrigin& b) {
    // A generation decides only when both reads know one. Failing that, a birth time decides only
    // when both know it; otherwise the two are not told apart.
    if (a.generation != 0 && b.generation != 0) return a.generation != b.generation;
    return a.born && b.born && *a.born != *b.born;
}

}  // namespace

std::optional<Trash::ItemOrigin> originOf(int folder, const std::string& name, const struct stat& status) {
    return Trash::Hooks::active().originAt(folder, name, typeOf(status), status.st_ino);
}

std::optional<ItemMark> markOf(int folder, const std::string& name, const struct stat& status, Trash::Stamp since) {
    auto origin = originOf(folder, name, status);
    if (!origin) return std::nullopt;
    // Size and modification time stay empty unless the item is a regular file, the only kind
    // compare() checks them for.
    ItemMark mark{*origin, since, 0, {}};
    if (S_ISREG(status.st_mode)) {
        mark.size = static_cast<int64_t>(status.st_size);
        mark.modified = stampOf(status.st_mtim);
    }
    return mark;
}

std::optional<SeenFolder> take(int folder, const std::string& name) {
    // Before the status: whatever changes the item after this moment is
    // stamped no earlier.
    const Trash::Stamp since = Trash::stampNow();
    struct stat status {};
    if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    return SeenFolder{false, status.st_dev, status.st_ino, typeOf(status), markOf(folder, name, status, since)};
}

std::optional<SeenFolder> take(const std::string& path) {
    const ParentAndName place = parentAndName(path);
    // A parent that can't be opened gives no record at all.
    if (place.fd == -1) return std::nullopt;
    return take(place.fd, place.name);
}

Trash::Sameness compare(int folder, const std::string& name, const struct stat& status, const SeenFolder& measured) {
    // A change of device, inode or type settles it without reading the origin.
    if (status.st_dev != measured.device || status.st_ino != measured.inode || typeOf(status) != measured.type)
        return Trash::Sameness::other;
    // Without a mark, whose origin couldn't be read when taken, sameness can't be proved either
    // way.
    if (!measured.mark) return Trash::Sameness::unsure;
    const ItemMark& mark = *measured.mark;
    if (S_ISREG(status.st_mode) &&
        (static_cast<int64_t>(status.st_size) != mark.size || stampOf(status.st_mtim) != mark.modified))
        return Trash::Sameness::other;
    auto origin = originOf(folder, name, status);
    // An origin that can't be read now is treated as another item.
    if (!origin) return Trash::Sameness::other;
    const Trash::EntryIdentity now{"",
                                   name,
                                   status.st_dev,
                                   status.st_ino,
                                   typeOf(status),
                                   static_cast<int64_t>(status.st_ctim.tv_sec),
                                   static_cast<int64_t>(status.st_ctim.tv_nsec)};
    // Trash::samenessOf weighs the current change time against the stamp taken before the first
    // status.
    return Trash::samenessOf(now, *origin, Trash::MeasuredItem{mark.since, mark.origin, 0, {}});
}

bool arrivedAsChecked(int folder, const std::string& name, const struct stat& arrived, const struct stat& before,
                      const std::optional<Trash::ItemOrigin>& origin, bool inodesKept) {
    if (arrived.st_dev != before.st_dev || typeOf(arrived) != typeOf(before)) return false;
    // Only when inodes aren't kept may the inode differ, and then only with equal size and
    // modification time. A copy of 10 bytes under a new inode passes if the times match.
    if (arrived.st_ino != before.st_ino &&
        (inodesKept || arrived.st_size != before.st_size || stampOf(arrived.st_mtim) != stampOf(before.st_mtim)))
        return false;
    // With no origin to compare, the status checks alone decide.
    if (!origin) return true;
    auto now = originOf(folder, name, arrived);
    return now && !toldApart(*now, *origin);
}

}  // namespace ItemIdentity
