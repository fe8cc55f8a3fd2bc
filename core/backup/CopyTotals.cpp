// Counting what a local copy will meet, for its progress.
#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>

#include "backup/Private.hpp"
#include "scan/ParallelDescent.hpp"

namespace BackupEngine {

namespace {

// Shared by every call of countBelow in one count; files and lengths are atomic because subfolders
// may be counted on several threads at once.
struct Counting {
    const std::set<std::string>& excludes;
    const std::set<std::pair<dev_t, ino_t>>& passOver;
    const int parallelDepth;
    const CancelTokenPtr& cancel;
    std::atomic<int64_t> files{0};
    std::atomic<int64_t> lengths{0};

    void countBelow(UniqueFd folder, int depth) {
        std::vector<std::string> names, subfolders;
        readNames(folder.get(), names);
        for (const auto& name : names) {
            if (isCancelled(cancel)) return;
            if (excludes.count(name)) continue;
            struct stat info;
            if (::fstatat(folder.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
            if (S_ISDIR(info.st_mode)) {
                // Folders are not counted themselves; only those whose device and inode are absent
                // from passOver are entered.
                if (!passOver.count({info.st_dev, info.st_ino})) subfolders.push_back(name);
            } else if (S_ISREG(info.st_mode)) {
                ++files;
                lengths += info.st_size;
            } else if (S_ISLNK(info.st_mode)) {
                // A link counts as a file but adds no length.
                ++files;
            }
        }
        // Subfolders are entered only after the whole listing is counted; whether this level may
        // spread them is decided by depth <= parallelDepth, with the source at depth 1.
        ParallelDescent::forEachSubfolder(subfolders.size(), depth <= parallelDepth, [&](size_t index) {
            const std::string& name = subfolders[index];
            int childFd = ::openat(folder.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            // A subfolder that fails to open, or was swapped for a link since fstatat, is skipped
            // uncounted.
            if (childFd >= 0) countBelow(UniqueFd(childFd), depth + 1);
        });
    }
};

}  // namespace

SourceTotals totalsOf(const std::string& source, bool isDirectory, const std::set<std::string>& excludes,
                      const std::set<std::pair<dev_t, ino_t>>& passOver, int parallelDepth,
                      const CancelTokenPtr& cancel) {
    if (!isDirectory) {
        struct stat info;
        // A single source always counts as one file; stat follows links, and a failed stat gives
        // length 0.
        return {1, ::stat(source.c_str(), &info) == 0 ? static_cast<int64_t>(info.st_size) : 0};
    }
    int fd = ::open(source.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A source folder that cannot be opened gives zero totals.
    if (fd < 0) return {};
    Counting counting{excludes, passOver, parallelDepth, cancel};
    counting.countBelow(UniqueFd(fd), 1);
    // After a cancel these are partial counts.
    return {counting.files, counting.lengths};
}

}  // namespace BackupEngine
