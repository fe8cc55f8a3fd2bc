#include "backup/Attributes.hpp"

#include <fcntl.h>
#include <linux/posix_acl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "backup/Archive.hpp"
#include "base/Paths.hpp"

namespace Attributes {

namespace {

const std::string accessAcl = "system.posix_acl_access";
const std::string defaultAcl = "system.posix_acl_default";

/// ENOTSUP and EOPNOTSUPP are one value on Linux.
bool unsupported(int error) { return error == ENOTSUP; }

/// The bytes a sized read gives, growing its buffer while the value grows
/// between the two calls; none with errno set when it fails.
template <class Read>
std::optional<std::string> readGrowing(Read read) {
    std::string buffer(256, '\0');
    while (true) {
        ssize_t length = read(buffer.data(), buffer.size());
        if (length >= 0) {
            buffer.resize(static_cast<size_t>(length));
            return buffer;
        }
        if (errno != ERANGE) return std::nullopt;
        length = read(nullptr, 0);
        if (length < 0) return std::nullopt;
        buffer.assign(static_cast<size_t>(length) + 64, '\0');
    }
}

/// The carried names in a NUL-separated listing.
std::vector<std::string> carriedIn(const std::string& listing) {
    std::vector<std::string> names;
    for (size_t start = 0; start < listing.size();) {
        size_t end = listing.find('\0', start);
        if (end == std::string::npos) end = listing.size();
        std::string_view name(listing.data() + start, end - start);
        if (carried(name)) names.emplace_back(name);
        start = end + 1;
    }
    return names;
}

/// A path that reaches `name` in the open folder `folder` without the
/// length limit of a whole path.
std::string reach(int folder, const std::string& name) {
    return folder == AT_FDCWD ? name : Paths::joined("/proc/self/fd/" + std::to_string(folder), name);
}

/// What a read of the source's attribute `name` ("": the list of its
/// names) gives, through the source's hook.
template <class Read>
std::optional<std::string> fromSource(const std::string& name, Read read) {
    if (int fault = Hooks::active().sourceFault(name)) {
        errno = fault;
        return std::nullopt;
    }
    return readGrowing(read);
}

/// The carried names a source at `path` lists.
std::optional<std::vector<std::string>> namesAt(const std::string& path) {
    auto listing = fromSource("", [&](char* data, size_t size) { return ::llistxattr(path.c_str(), data, size); });
    if (!listing) return std::nullopt;
    return carriedIn(*listing);
}

std::optional<std::string> valueAt(const std::string& path, const std::string& name) {
    return readGrowing([&](char* data, size_t size) { return ::lgetxattr(path.c_str(), name.c_str(), data, size); });
}

std::optional<std::string> sourceValueAt(const std::string& path, const std::string& name) {
    return fromSource(name,
                      [&](char* data, size_t size) { return ::lgetxattr(path.c_str(), name.c_str(), data, size); });
}

/// The value of `name` at a copy, through the destination's hook.
std::optional<std::string> copyValueAt(const std::string& path, const std::string& name) {
    if (int fault = Hooks::active().destinationFault(name)) {
        errno = fault;
        return std::nullopt;
    }
    return valueAt(path, name);
}

bool setOn(int copy, const std::string& name, const std::string& value) {
    if (int fault = Hooks::active().destinationFault(name)) {
        errno = fault;
        return false;
    }
    return ::fsetxattr(copy, name.c_str(), value.data(), value.size(), 0) == 0;
}

/// Takes the ACL `name` from the copy; true when it has none now (or its
/// file system keeps none).
bool dropFrom(int copy, const std::string& name) {
    if (int fault = Hooks::active().destinationFault(name)) return unsupported(fault);
    return ::fremovexattr(copy, name.c_str()) == 0 || errno == ENODATA || unsupported(errno);
}

/// Whether the folder's file system answers for the attribute `name`.
bool answersFor(int folder, const std::string& name) {
    int fault = Hooks::active().destinationFault(name);
    if (!fault && ::fgetxattr(folder, name.c_str(), nullptr, 0) < 0) fault = errno;
    return !unsupported(fault);
}

bool isAcl(std::string_view name) { return name == accessAcl || name == defaultAcl; }

/// What the group's and others' bits of a copy that can't keep the raw
/// access ACL `acl` may still allow. A named user may be in the copy's
/// owning group, and is among its others; a member of a named group is among
/// its others too; the mask limits every entry but the owner's and others'.
/// Nothing where the ACL is unknown or holds no owning group or others.
struct Allowed {
    mode_t group = 0, other = 0;
};
Allowed allowedBy(const std::optional<std::string>& acl) {
    if (!acl) return {};
    const auto at = [&](size_t offset) {
        return static_cast<unsigned>(static_cast<unsigned char>((*acl)[offset])) |
               static_cast<unsigned>(static_cast<unsigned char>((*acl)[offset + 1])) << 8;
    };
    // The least any named user, and any named user or group, is given.
    mode_t owningGroup = 0, others = 0, namedUsers = 07, named = 07, mask = 07;
    bool hasOwningGroup = false, hasOthers = false, hasNamed = false;
    // A version of four bytes, then entries of eight: a tag and permissions
    // of two bytes each and an id of four, all little-endian.
    for (size_t entry = 4; entry + 8 <= acl->size(); entry += 8) {
        const mode_t permissions = at(entry + 2) & 07;
        switch (at(entry)) {
        case ACL_USER: namedUsers &= permissions, named &= permissions, hasNamed = true; break;
        case ACL_GROUP: named &= permissions, hasNamed = true; break;
        case ACL_GROUP_OBJ: owningGroup = permissions, hasOwningGroup = true; break;
        case ACL_MASK: mask = permissions; break;
        case ACL_OTHER: others = permissions, hasOthers = true; break;
        default: break;
        }
    }
    if (!hasOwningGroup || !hasOthers) return {};
    return {.group = owningGroup & namedUsers & mask, .other = hasNamed ? others & named & mask : others};
}

/// `mode` for a copy without the access ACL `acl`: with an ACL the group's
/// bits are its mask, the most any named user or group gets, while without
/// it they are the owning group's alone, and others' bits would let in those
/// the ACL names and keeps out.
mode_t withoutAcl(mode_t mode, const std::optional<std::string>& acl) {
    const Allowed allowed = allowedBy(acl);
    return (mode & ~mode_t(S_IRWXG | S_IRWXO)) | (mode & S_IRWXG & allowed.group << 3) |
           (mode & S_IRWXO & allowed.other);
}

}  // namespace

bool carried(std::string_view name) { return name.starts_with("user.") || isAcl(name); }

Holding holdingAt(int folder, const std::string& path) {
    Holding holding;
    holding.modes = Hooks::active().keepsModes(path);
    holding.user = holding.modes && answersFor(folder, "user.ostrevane.probe");
    holding.acls = holding.modes && answersFor(folder, accessAcl);
    return holding;
}

Carried carry(int source, mode_t mode, int copy, bool isFolder, const Holding& holding) {
    Carried result{.all = true, .mode = mode & 07777};
    if (!holding.modes) return {.all = false, .mode = result.mode};
    auto listing = fromSource("", [&](char* data, size_t size) { return ::flistxattr(source, data, size); });
    // A source whose file system keeps no attributes has none to lose; one
    // that can't say which it has may have an ACL keeping someone out.
    if (!listing && !unsupported(errno)) {
        result.all = false;
        result.unreadable = true;
        result.mode = withoutAcl(result.mode, std::nullopt);
    }
    bool hasAccess = false, hasDefault = false;
    for (const std::string& name : carriedIn(listing.value_or(std::string()))) {
        hasAccess = hasAccess || name == accessAcl;
        hasDefault = hasDefault || name == defaultAcl;
        auto value = fromSource(name,
                                [&](char* data, size_t size) { return ::fgetxattr(source, name.c_str(), data, size); });
        // Removed since the listing: nothing to carry.
        if (!value && errno == ENODATA) continue;
        if (value && setOn(copy, name, *value)) continue;
        result.all = false;
        result.unreadable = result.unreadable || !value;
        if (name == accessAcl) result.mode = withoutAcl(result.mode, value);
    }
    // A new file or folder takes its folder's default ACL: one the source
    // has not would let in whoever that ACL names.
    if (!hasAccess && !dropFrom(copy, accessAcl)) result.all = false;
    if (isFolder && !hasDefault && !dropFrom(copy, defaultAcl)) result.all = false;
    return result;
}

Loss wouldLose(int folder, const std::string& name, const Holding& holding) {
    if (!holding.modes) return Loss::notHeld;
    const std::string path = reach(folder, name);
    const auto names = namesAt(path);
    if (!names) return unsupported(errno) ? Loss::none : Loss::unreadable;
    Loss loss = Loss::none;
    for (const std::string& attribute : *names) {
        if (!sourceValueAt(path, attribute) && errno != ENODATA) return Loss::unreadable;
        if (isAcl(attribute) ? !holding.acls : !holding.user) loss = Loss::notHeld;
    }
    return loss;
}

bool sameAt(int sourceFolder, const std::string& sourceName, int copyFolder, const std::string& copyName,
            const Holding& holding) {
    if (!holding.modes) return true;
    struct stat source, copy;
    if (::fstatat(sourceFolder, sourceName.c_str(), &source, AT_SYMLINK_NOFOLLOW) != 0 ||
        ::fstatat(copyFolder, copyName.c_str(), &copy, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    mode_t expected = source.st_mode & 07777;
    const std::string sourcePath = reach(sourceFolder, sourceName), copyPath = reach(copyFolder, copyName);
    const auto names = namesAt(sourcePath);
    if (!names && !unsupported(errno)) return false;
    std::vector<std::string> absentAcls{accessAcl};
    if (S_ISDIR(source.st_mode)) absentAcls.push_back(defaultAcl);
    for (const std::string& name : names.value_or(std::vector<std::string>{})) {
        std::erase(absentAcls, name);
        const auto value = sourceValueAt(sourcePath, name);
        if (!value) {
            if (errno == ENODATA) continue;
            return false;
        }
        const auto copied = copyValueAt(copyPath, name);
        if (!copied && unsupported(errno)) {
            if (name == accessAcl) expected = withoutAcl(expected, value);
            continue;
        }
        if (copied != value) return false;
    }
    for (const std::string& name : absentAcls)
        if (copyValueAt(copyPath, name)) return false;
    return ((expected ^ copy.st_mode) & 07777) == 0;
}

bool setMode(int copy, mode_t mode) { return Hooks::active().setMode(copy, mode) == 0; }

FolderMode::FolderMode(int source, int target, const Holding& holding, std::function<void(Loss)> lost)
    : lost(std::move(lost)) {
    if (target < 0 || !holding.modes) return;
    this->target = target;
    struct stat info;
    if (::fstat(source, &info) != 0) {
        // Left as it was made, closed to others.
        loss = Loss::unreadable;
        return;
    }
    const Carried carried = carry(source, info.st_mode, target, true, holding);
    mode = carried.mode;
    // What the destination can't hold of a folder goes unsaid, as a dry run
    // can't foresee it for every folder; what it refused, or what couldn't
    // be read, makes an offload's check fail and is said.
    if (carried.unreadable) loss = Loss::unreadable;
    if (!setMode(target, mode | S_IRWXU) && loss == Loss::none) loss = Loss::notHeld;
    set = true;
}

FolderMode::~FolderMode() {
    if (target < 0) return;
    if (set && !setMode(target, mode) && loss == Loss::none) loss = Loss::notHeld;
    if (loss != Loss::none && lost) lost(loss);
}

Hooks& Hooks::active() {
    static Hooks hooks{
        // The disks of other systems keep no POSIX modes; they are the ones
        // that ignore case.
        .keepsModes = [](const std::string& folder) { return !Archive::fileSystemIgnoresCase(folder); },
        .destinationFault = [](const std::string&) { return 0; },
        .sourceFault = [](const std::string&) { return 0; },
        .setMode = [](int copy, mode_t mode) { return ::fchmod(copy, mode) == 0 ? 0 : errno; },
    };
    return hooks;
}

}  // namespace Attributes
