// Who an item of a trash folder is, as a measurement of the Trash saw it: an
// emptying that keeps to what the user was shown deletes only the items it
// finds exactly as they were measured.
#pragma once

#include <sys/types.h>

#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace Trash {

/// One item: the trash folder it lies in (its path as opened), its name in
/// files/, and its device, inode, file type (the S_IFMT bits) and change
/// time to the nanosecond, links not followed. A name is no identity, and an
/// inode freed by an emptying may come back under the same name; the new
/// item then has a later change time, unless the disk's clock is too coarse
/// to show it (see `ItemOrigin`).
struct EntryIdentity {
    std::string trash;
    std::string name;
    dev_t device = 0;
    ino_t inode = 0;
    unsigned type = 0;
    int64_t changedSeconds = 0;
    int64_t changedNanoseconds = 0;

    auto operator<=>(const EntryIdentity&) const = default;
};

/// A moment as the file system stamps it.
struct Stamp {
    int64_t seconds = 0;
    int64_t nanoseconds = 0;

    auto operator<=>(const Stamp&) const = default;
};

/// What tells an inode apart from an earlier one that had its number, as far
/// as the file system says: the generation it gives each use of an inode
/// number (0 when it gives none or could not be asked), and, where it gives
/// none, the item's birth time, when it reports one.
struct ItemOrigin {
    uint32_t generation = 0;
    std::optional<Stamp> born;

    auto operator<=>(const ItemOrigin&) const = default;
};

/// A folder a measurement went into, as it found the folder once opened:
/// its device, inode and origin (the birth time where the disk gives one,
/// else the generation).
struct MeasuredFolder {
    dev_t device = 0;
    ino_t inode = 0;
    ItemOrigin origin;

    auto operator<=>(const MeasuredFolder&) const = default;
};

/// The folders a measurement of an item went into, by their path below the
/// item ("" for the item itself, "sub", "sub/deeper"): the only folders an
/// emptying goes into, each only while it is the folder found there.
using MeasuredFolders = std::map<std::string, MeasuredFolder>;

/// What a measurement found of one item beside its identity: when it began
/// to look at it, on the clock the file system stamps change times with; the
/// item's origin; a digest of the identity, origin, size and modification
/// time of the item and of everything below it, which anything moved in, out,
/// rewritten or put on a freed inode number since changes; and the folders it
/// went into.
struct MeasuredItem {
    Stamp since;
    ItemOrigin origin;
    uint64_t content = 0;
    MeasuredFolders folders;

    auto operator<=>(const MeasuredItem&) const = default;
};

/// Every item a measurement of the trash folders counted.
using MeasuredEntries = std::map<EntryIdentity, MeasuredItem>;
/// One item of a measurement: its identity and what was measured with it.
using MeasuredEntry = MeasuredEntries::value_type;

}  // namespace Trash
