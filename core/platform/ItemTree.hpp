// An item and everything below it, reached from the folder that holds it by
// descriptor: links are never followed, no path is looked up again once the
// walk has started, and depth is limited neither by PATH_MAX nor by the
// open-file limit. A file system mounted below the item, or a folder bound
// there, is no part of it: the walk never enters it.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <functional>
#include <string>

namespace ItemTree {

struct Visitor {
    /// Reads an entry of an open folder, links not followed, with its birth
    /// time where the disk gives one: 0, or the error.
    std::function<int(int folder, const char* name, struct statx& status)> read;
    /// Every entry as `read` gave it, with the descriptor of the folder
    /// holding it; `item` for the item itself, which comes first. A folder
    /// is seen before anything inside it.
    std::function<void(int folder, const char* name, const struct statx& status, bool item)> visit;
    /// Whether to go into a folder now open as `fd`, found as `opened` (its
    /// birth time included where the disk gives one), at `path` below the
    /// item ("" for the item). A folder not gone into is neither listed nor
    /// left.
    std::function<bool(int fd, const std::string& path, const struct statx& opened)> enter;
    /// A folder gone into, after everything inside it was visited, with the
    /// descriptor of the folder holding it.
    std::function<void(int folder, const char* name, const std::string& path)> leave;
    /// An entry that could not be examined or entered, with the error; the
    /// walk goes on without it.
    std::function<void(int error)> failed;
};

/// Walks `name` inside the open folder `folder`, depth first. A folder that
/// cannot be entered is neither listed nor left; a folder something is
/// mounted on is not entered, and is failed with EBUSY.
void walk(int folder, const std::string& name, const Visitor& visitor);

/// The path of `name` inside the folder at `path` below an item.
std::string below(const std::string& path, const std::string& name);

/// The status `read` gives by default: statx of `name` in `folder`, links
/// not followed, its basic fields and birth time. 0, or the error.
int statusOf(int folder, const char* name, struct statx& status);

}  // namespace ItemTree
