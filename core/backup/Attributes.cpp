#include "backup/Attributes.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "backup/Archive.hpp"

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
    return folder == AT_FDCWD ? name : "/proc/self/fd/" + std::to_string(folder) + "/" + name;
}

std::optional<std::vector<std::string>> namesAt(const std::string& path) {
    auto listing = readGrowing([&](char* data, size_t size) { return ::llistxattr(path.c_str(), data, size); });
    if (!listing) return std::nullopt;
    return carriedIn(*listing);
}

std::optional<std::string> valueAt(const std::string& path, const std::string& name) {
    return readGrowing([&](char* data, size_t size) { return ::lgetxattr(path.c_str(), name.c_str(), data, size); });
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

}  // namespace

bool carried(std::string_view name) { return name.starts_with("user.") || isAcl(name); }

Holding holdingAt(int folder, const std::string& path) {
    Holding holding;
    holding.modes = Hooks::active().keepsModes(path);
    holding.user = holding.modes && answersFor(folder, "user.ostrevane.probe");
    holding.acls = holding.modes && answersFor(folder, accessAcl);
    return holding;
}

bool carry(int source, int copy, bool isFolder, const Holding& holding) {
    if (!holding.modes) return false;
    auto listing = readGrowing([&](char* data, size_t size) { return ::flistxattr(source, data, size); });
    // A source whose file system keeps no attributes has none to lose.
    if (!listing) return unsupported(errno);
    bool all = true, hasAccess = false, hasDefault = false;
    for (const std::string& name : carriedIn(*listing)) {
        hasAccess = hasAccess || name == accessAcl;
        hasDefault = hasDefault || name == defaultAcl;
        auto value = readGrowing(
            [&](char* data, size_t size) { return ::fgetxattr(source, name.c_str(), data, size); });
        if (!value) {
            // Removed since the listing: nothing to carry.
            if (errno != ENODATA) all = false;
            continue;
        }
        if (!setOn(copy, name, *value)) all = false;
    }
    // A new file or folder takes its folder's default ACL: one the source
    // has not would let in whoever that ACL names.
    if (!hasAccess && !dropFrom(copy, accessAcl)) all = false;
    if (isFolder && !hasDefault && !dropFrom(copy, defaultAcl)) all = false;
    return all;
}

bool wouldLose(int folder, const std::string& name, const Holding& holding) {
    if (!holding.modes) return true;
    if (holding.user && holding.acls) return false;
    const auto names = namesAt(reach(folder, name));
    if (!names) return false;
    for (const std::string& attribute : *names)
        if (isAcl(attribute) ? !holding.acls : !holding.user) return true;
    return false;
}

bool sameAt(int sourceFolder, const std::string& sourceName, int copyFolder, const std::string& copyName,
            const Holding& holding) {
    if (!holding.modes) return true;
    struct stat source, copy;
    if (::fstatat(sourceFolder, sourceName.c_str(), &source, AT_SYMLINK_NOFOLLOW) != 0 ||
        ::fstatat(copyFolder, copyName.c_str(), &copy, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if ((source.st_mode ^ copy.st_mode) & 07777) return false;
    const std::string sourcePath = reach(sourceFolder, sourceName), copyPath = reach(copyFolder, copyName);
    const auto names = namesAt(sourcePath);
    if (!names && !unsupported(errno)) return false;
    std::vector<std::string> absentAcls{accessAcl};
    if (S_ISDIR(source.st_mode)) absentAcls.push_back(defaultAcl);
    for (const std::string& name : names.value_or(std::vector<std::string>{})) {
        std::erase(absentAcls, name);
        const auto value = valueAt(sourcePath, name);
        if (!value) {
            if (errno == ENODATA) continue;
            return false;
        }
        const auto copied = copyValueAt(copyPath, name);
        if (!copied && unsupported(errno)) continue;
        if (copied != value) return false;
    }
    for (const std::string& name : absentAcls)
        if (copyValueAt(copyPath, name)) return false;
    return true;
}

Hooks& Hooks::active() {
    static Hooks hooks{
        // The disks of other systems keep no POSIX modes; they are the ones
        // that ignore case.
        .keepsModes = [](const std::string& folder) { return !Archive::fileSystemIgnoresCase(folder); },
        .destinationFault = [](const std::string&) { return 0; },
    };
    return hooks;
}

}  // namespace Attributes
