// Whether an item is the very one that was measured: the one identity every
// act on a measured item keeps to, whoever measured it (a scan's walk for the
// items its rules pick, a dry run or a listing for the items it shows) and
// whoever acts (a clean, a move to the Trash, an offload's source).
//
// A path names whatever stands there now, and an inode number freed by a
// deletion is soon handed to the next new file: device and inode alone take
// a file put in place of the measured one for it. So the identity is the
// emptying's (Trash::samenessOf: the generation, else the birth time, else a
// change time before the measurement, to the file system's resolution), and
// for a regular file also its length and modification time as measured.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>

#include "platform/SeenWay.hpp"
#include "platform/Trash.hpp"

namespace ItemIdentity {

/// The mark of the entry `name` of the open folder `folder`, whose status
/// (links not followed) the caller read as `status` no earlier than `since`
/// (Trash::stampNow): its origin read now, and for a regular file its length
/// and modification time from `status`. None when the entry is no longer
/// that inode.
std::optional<ItemMark> markOf(int folder, const std::string& name, const struct stat& status, Trash::Stamp since);

/// The entry `name` of `folder` as it stands now, measured as an act that
/// shows it keeps it: its device, inode, type and mark (a link as the
/// link). None when it isn't there or can't be looked at.
std::optional<SeenFolder> take(int folder, const std::string& name);

/// The same for an item named by its path, its folder opened this once.
std::optional<SeenFolder> take(const std::string& path);

/// Whether the entry `name` of `folder`, whose status (links not followed)
/// is `status`, is the item `measured` recorded: `other` when its device,
/// inode, type, origin, or a file's length or modification time differ;
/// `unsure` when the record has no mark (kept before marks were, so nothing
/// can tell) or the origin can't tell (Trash::samenessOf). Only `same` is
/// the item measured.
Trash::Sameness compare(int folder, const std::string& name, const struct stat& status, const SeenFolder& measured);

/// Whether what stands at `name` of `folder` (status `arrived`) right after
/// a rename is the item whose status was `before` just ahead of it, with the
/// origin `origin` read then: what a rename keeps of an item, which is all
/// but its change time. Where the disk's inode numbers don't survive a
/// rename (`inodesKept` false: a FUSE disk), what survives stands in for
/// the inode: the device, type, length and modification time, found under
/// the name the item was renamed to.
bool arrivedAsChecked(int folder, const std::string& name, const struct stat& arrived, const struct stat& before,
                      const std::optional<Trash::ItemOrigin>& origin, bool inodesKept);

/// The origin of the entry `name` of `folder` now, read as the emptying
/// reads it (Trash::Hooks::originAt: a file or folder is opened to ask its
/// generation, which a lease held on it notices); none when it is no longer
/// the inode of `status`.
std::optional<Trash::ItemOrigin> originOf(int folder, const std::string& name, const struct stat& status);

}  // namespace ItemIdentity
