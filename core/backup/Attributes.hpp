// What a copy carries besides the bytes of a file: its mode, its POSIX ACLs
// (access and default) and the user's extended attributes. The ACLs travel
// as the raw values of the kernel's own attributes, so no ACL library is
// needed and nothing is lost in a translation.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

#include "base/ScopedHooks.hpp"

namespace Attributes {

/// What the file system of a destination folder keeps of what a copy carries.
struct Holding {
    /// Permission bits; none of the rest is kept where these are not.
    bool modes = true;
    /// The user's extended attributes ("user.*").
    bool user = true;
    /// POSIX ACLs.
    bool acls = true;

    bool all() const { return modes && user && acls; }
};

/// Whether a copy carries the extended attribute `name`: the user's own and
/// the two ACLs. "security.*" and "trusted.*" belong to the policy of the
/// system at each end (a label, a capability), not to the file's owner.
bool carried(std::string_view name);

/// What the file system of the open destination folder `folder` (at `path`)
/// keeps; none of it on the disks of other systems (FAT, exFAT, NTFS, SMB),
/// which keep no POSIX modes either.
Holding holdingAt(int folder, const std::string& path);

/// Why a copy arrived without some of what it carries, if it did.
enum class Loss {
    none,
    /// The destination could not take them (or its mode).
    notHeld,
    /// The source's could not be read (a disk that fails to answer); this
    /// one is said where both hold.
    unreadable,
};

/// What `carry` gave a copy.
struct Carried {
    /// Whether all the carried attributes arrived: false where the
    /// destination could not take one or the source's could not be read.
    bool all = false;
    /// Whether some of the source's could not be read.
    bool unreadable = false;
    /// The permission bits the caller is to give the copy.
    mode_t mode = 0;

    Loss loss() const { return unreadable ? Loss::unreadable : all ? Loss::none : Loss::notHeld; }
};

/// Gives the open copy `copy` the carried attributes of the open `source`,
/// whose mode is `mode`, and takes from it an ACL the source has not (one
/// inherited from its folder's default ACL), also where the source's file
/// system keeps none, before the caller sets its mode. Where the source's
/// access ACL did not arrive, or could not be read, the mode given back
/// narrows the group's and others' bits to what every entry of that ACL
/// allows (none where it is unknown): the copy never lets anyone in whom
/// the source kept out.
Carried carry(int source, mode_t mode, int copy, bool isFolder, const Holding& holding);

/// What a copy of `name` in the open folder `folder` (AT_FDCWD: a path)
/// would arrive without: carried attributes of a kind `holding` does not
/// keep, or any at all where it does not keep modes (notHeld), or some that
/// cannot be read (unreadable).
Loss wouldLose(int folder, const std::string& name, const Holding& holding);

/// Whether the copy `copyName` in `copyFolder` has the mode and the carried
/// attributes of `sourceName` in `sourceFolder` (AT_FDCWD: paths; "." for a
/// folder itself), as far as its file system keeps them (where it keeps no
/// ACLs, the mode `carry` gives back); neither is followed when it is a
/// link. An ACL at the copy that the source has not counts as a difference:
/// it may let someone in.
bool sameAt(int sourceFolder, const std::string& sourceName, int copyFolder, const std::string& copyName,
            const Holding& holding);

/// Gives the open copy `copy` the permission bits `mode`; false where its
/// file system refused them.
bool setMode(int copy, mode_t mode);

/// Gives a copied folder its source's mode and attributes for as long as it
/// lives: with the owner's write and search added on the way in, so its
/// contents can be written (into a folder of 0500 too), and the source's own
/// mode on the way out. Others never get more than the source gives them.
class FolderMode {
public:
    /// Nothing is changed where `target` is negative or `holding` keeps no
    /// modes. `lost` hears once, as the folder is left, why its mode could not
    /// be set (notHeld) or its attributes read (unreadable), if either.
    FolderMode(int source, int target, const Holding& holding, std::function<void(Loss)> lost);
    ~FolderMode();
    FolderMode(const FolderMode&) = delete;
    FolderMode& operator=(const FolderMode&) = delete;

private:
    int target = -1;
    mode_t mode = 0;
    /// Whether `mode` is the source's, to give the folder as it is left.
    bool set = false;
    Loss loss = Loss::none;
    std::function<void(Loss)> lost;
};

/// The lookups of the running system (replaced in tests through ScopedHooks<Attributes::Hooks>).
struct Hooks {
    /// Whether the file system of a destination folder keeps POSIX modes.
    std::function<bool(const std::string& folder)> keepsModes;
    /// Writing or reading the attribute `name` at a destination: an errno
    /// value to fail with (ENOTSUP: a file system that cannot hold it), or 0.
    std::function<int(const std::string& name)> destinationFault;
    /// Reading the attribute `name` of a source, or the list of its names
    /// (""): an errno value to fail with (ENOTSUP: a file system that keeps
    /// none; EIO: a disk that fails to answer), or 0.
    std::function<int(const std::string& name)> sourceFault;
    /// Setting the mode of an open copy: 0, or the errno value it failed with.
    std::function<int(int copy, mode_t mode)> setMode;

    /// The set in force; the real lookups unless a test replaced them.
    static Hooks& active();
};

}  // namespace Attributes
