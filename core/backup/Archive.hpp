// What offloads left at a destination as the only copy: each offload writes
// one record file of the files it archived, and a later backup that would
// replace one of them leaves it as it is and reports a conflict. Also the two
// rules that keep two sources from sharing one place in the layout.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/ScopedHooks.hpp"

namespace Archive {

/// Which file a source file is, for as long as it lives: its device and
/// inode, and its birth time, which tells an inode used again for a newer
/// file from the one it was.
struct SourceIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t bornSeconds = 0;
    int64_t bornNanoseconds = 0;

    bool operator==(const SourceIdentity&) const = default;
};

/// The identity of the file `name` in the open folder `folder` (a link is
/// not followed); none where the file system keeps no birth time, or the
/// file cannot be read.
std::optional<SourceIdentity> identityAt(int folder, const char* name);

/// One file an offload archived, as it was at the destination then.
struct File {
    /// Below the destination's folder: "Ostrevane Backups/<computer>/…".
    std::string path;
    int64_t size = 0;
    int64_t modifiedSeconds = 0;
    int64_t modifiedNanoseconds = 0;
    /// The source file the copy was checked against. While that very file
    /// still stands at its place it never left (an offload stopped before
    /// the move), and its own newer versions may replace the copy. None in
    /// records of older versions and where identities cannot be told: the
    /// copy is then kept whatever stands at the source.
    std::optional<SourceIdentity> source = std::nullopt;
};

/// How far the offload of a record came, which the record's name says, so
/// that a kill at any moment leaves a record telling whether its source may
/// have left: written before the move as "<name>.checked.json" (its source
/// never moved, so it keeps nothing), renamed "<name>.moving.json" just
/// before the move, and "<name>.json", as every record was named before
/// these stages, once the source is in the Trash.
enum class Stage { checked, moving, moved };

/// Whether a record keeps a file at the destination. `unsettledBy` names the
/// record (its path below the destination's folder or remote) when only the
/// record of an offload stopped as it moved its source keeps it, and whether
/// the file left can't be told (it stands at its place no more, and lies in
/// no Trash): removing that record lets later backups replace the copy.
struct Keeping {
    bool kept = false;
    std::optional<std::string> unsettledBy;
    explicit operator bool() const { return kept; }
};

/// The files that this computer's offloads archived at one destination folder.
class Records {
public:
    /// One record file as stored: its name in the record folder and its text.
    struct Stored {
        std::string name;
        std::string text;
    };

    Records() = default;
    /// Reads every record below the ".offloads/<computer>" folder of the
    /// open destination folder `destination`. A record that is too large,
    /// unreadable or malformed is passed over: it was never written whole by
    /// an offload. So is one whose offload never began its move.
    static Records read(int destination, bool ignoringCase);
    /// The records `stored`, each read as `read` reads a record file.
    static Records of(const std::vector<Stored>& stored, bool ignoringCase);
    /// Whether a record of the name `name` may keep files: one whose offload
    /// never began its move keeps none.
    static bool mayKeep(const std::string& name);

    /// Whether the file at `relative` (below the destination's folder), with
    /// the status `existing`, is still what an offload archived there: its
    /// size and modification time are those of a record. A file changed or
    /// replaced since by someone else is no archive of this tool's. Nor is
    /// one whose source, `standing` (the identity of the file now at the
    /// source's place), never left.
    Keeping holds(const std::string& relative, const struct stat& existing,
                  const std::optional<SourceIdentity>& standing = std::nullopt) const;
    /// The same for a file of an rclone remote, as its listing shows it.
    Keeping holds(const File& existing, const std::optional<SourceIdentity>& standing = std::nullopt) const;
    bool empty() const { return files.empty(); }

private:
    /// A file of a record, with the record's path when that record is unsettled.
    struct Entry {
        File file;
        std::string unsettledBy;
    };

    std::string keyOf(const std::string& relative) const;
    void add(const std::string& name, std::string_view text);

    bool ignoringCase = false;
    std::unordered_multimap<std::string, Entry> files;
};

/// The folder of this computer's records below a destination's folder or
/// remote: "Ostrevane Backups/.offloads/<computer>".
std::vector<std::string> recordFolder();
/// A name for a new record that no other offload uses, on this computer or
/// another of the same name.
std::string recordName();
/// The name of the record `name`, of whichever stage, at the stage `stage`.
std::string stageName(const std::string& name, Stage stage);
/// The text of the record of `files` for the offload of `source`; throws
/// OstrevaneError when it cannot be encoded (`path` names it then).
std::string encoded(const std::string& path, const std::string& source, const std::vector<File>& files);

/// Writes one record of `files` (paths below the destination) for the
/// offload of `source` into the open destination folder `destination` (at
/// `path`, which names the record only), under a name no other offload
/// uses, at the stage `checked`, atomically and through to the disk. The
/// path of the record comes back; throws OstrevaneError when it cannot be
/// written.
std::string write(int destination, const std::string& path, const std::string& source, const std::vector<File>& files);
/// Renames the record at `record` (as `write` or an earlier `mark` gave it)
/// in the open destination folder to the name of `stage`, through to the
/// disk, and gives its new path; throws OstrevaneError when it cannot.
std::string mark(int destination, const std::string& record, Stage stage);
/// Removes the record at `record` (as `write` or `mark` gave it) from the
/// open destination folder, whose offload kept its source after all. What
/// went wrong, when it could not, comes back; none when it is gone.
std::optional<std::string> withdraw(int destination, const std::string& record);

/// The same records on an rclone remote, through the program at `program`.
/// The records sit beside the backups there, as in a folder; rclone's
/// uploads appear whole or not at all.
namespace Remote {
/// Every regular file below the remote folder `folder`, by its path below it
/// with its size and modification time; none when it cannot be listed (an
/// absent folder lists empty).
std::optional<std::vector<File>> list(const std::string& program, const std::string& folder);
/// This computer's records on `remote` ("name:"); none when they cannot
/// be listed or one of them cannot be fetched, so nothing they might list
/// is taken for unprotected.
std::optional<Records> read(const std::string& program, const std::string& remote, bool ignoringCase);
/// Uploads one record at the stage `checked` and gives its remote path;
/// throws OstrevaneError.
std::string write(const std::string& program, const std::string& remote, const std::string& source,
                  const std::vector<File>& files);
/// Renames an uploaded record to the name of `stage` and gives its new
/// remote path; throws OstrevaneError.
std::string mark(const std::string& program, const std::string& record, Stage stage);
/// Deletes an uploaded record; what went wrong, when it could not, comes back.
std::optional<std::string> withdraw(const std::string& program, const std::string& record);
}  // namespace Remote

/// Whether the destination folder's file system takes names differing only
/// in case for one (exFAT, FAT, NTFS, SMB, through whichever driver).
bool ignoresCase(const std::string& destination);
/// The running system's answer behind ignoresCase, from the file system's
/// type in the mount table (its magic number where the table has none); a
/// test's replacement of ignoresCase does not change it.
bool fileSystemIgnoresCase(const std::string& folder);
/// What a destination that ignores case takes `name` (or a path) for: two
/// names with one folding take one place there. Names that are no UTF-8 are
/// their own.
std::string folded(std::string_view name);

/// The other source whose place in the layout `source` (expanded) would
/// share: "~/Home…" shares the home's, "~/_root/x" that of "/x". None when
/// the place is its own. With `ignoringCase`, "~/home" shares it too.
std::optional<std::string> layoutTwin(const std::string& source, bool ignoringCase);

/// The lookups of the running system (replaced in tests through ScopedHooks<Archive::Hooks>).
struct Hooks {
    /// Whether the file system of a folder ignores the case of names.
    std::function<bool(const std::string& folder)> ignoresCase;
    /// The status of a source file that identityAt reads (statx of `name`
    /// in the open `folder`, its inode and birth time asked for, links not
    /// followed); 0 or the error.
    std::function<int(int folder, const char* name, struct statx& status)> sourceStatus;

    /// The set in force; the real lookups unless a test replaced them.
    static Hooks& active();
};

}  // namespace Archive
