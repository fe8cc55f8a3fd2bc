// What the files of the backup engine share. Nothing outside core/backup
// includes it: the engine's callers use Backup.hpp.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "backup/Archive.hpp"
#include "backup/Attributes.hpp"
#include "backup/Backup.hpp"
#include "backup/BackupFiles.hpp"
#include "backup/SourceHold.hpp"
#include "base/DirectoryStream.hpp"
#include "base/DisplayText.hpp"
#include "base/Files.hpp"
#include "base/Paths.hpp"
#include "base/UniqueFd.hpp"

namespace BackupEngine {

using SteadyClock = std::chrono::steady_clock;
using Files::allocatedBytes;
using Paths::joined;

/// A copy that is not a copy of one state of its source: the file was
/// written to while it was read.
constexpr int changedWhileCopied = -2;
/// A copy abandoned because the run was cancelled.
constexpr int copyCancelled = -1;
/// A copy whose source's reads ended before the length it still reports:
/// a disk that went away mid-copy, not the end of the file.
constexpr int sourceEndedEarly = -3;

/// The text of an errno value, or of changedWhileCopied or sourceEndedEarly, for a report.
std::string describe(int error);

/// Where a run copies `source` (expanded): below the destination's folder, or
/// on its remote, where a single file goes into the folder standing for its
/// parent. As on disk: a report's target is made UTF-8 for display only.
std::string copyTarget(const std::string& source, bool isDirectory, const BackupDestination& destination);

/// The place of the relative path `parts` on the rclone remote `remote`
/// ("name:"): the one way both the copies and the records are addressed there.
std::string onRemote(const std::string& remote, const std::vector<std::string>& parts);
/// The non-empty components of a relative path, in order.
std::vector<std::string> components(const std::string& relative);
/// The path with symbolic links resolved as far as it exists
/// (`weakly_canonical`: what does not exist yet is kept as written); none
/// when even that fails.
std::optional<std::string> weaklyCanonical(const std::string& path);

/// Every name in a folder but "." and "..", read at once so the folder's
/// stream is closed before its subfolders are entered.
/// 0 or the errno value that stopped the reading.
int readNames(int folderFd, std::vector<std::string>& names);

/// The fault a test wants reading the attributes of `path` to fail with, or 0.
inline int attributeFault(const std::string& path) { return Backup::Hooks::active().readAttributes(path); }

// Reports

/// What a run did, counted as it went.
struct Tally {
    int64_t total = 0, copied = 0, skipped = 0, failed = 0, bytes = 0;
    /// Files copied (or, in a dry run, to copy) without some of their mode,
    /// ACLs or extended attributes, which the destination cannot hold.
    int64_t attributesNotKept = 0;
    /// Files copied (or to copy) without some of them because they could not
    /// be read at the source; not also in attributesNotKept.
    int64_t attributesUnreadable = 0;
    std::vector<std::string> errors;
    /// The sources left out to keep an offload's archive, in display form.
    std::vector<std::string> conflicts;
    /// Of those, the ones only an unsettled record keeps, each with that
    /// record (BackupReport::unsettledConflicts).
    std::map<std::string, std::string> unsettledConflicts;

    void fail(const std::string& path, const std::string& description) {
        ++failed;
        if (errors.size() < BackupReport::errorLimit)
            errors.push_back(DisplayText::path(Paths::abbreviate(path)).text() + ": " + description);
    }
};

/// The report of a run from its counts, with a new identifier, the time it
/// finished and its summary; names that are not UTF-8 are made so.
BackupReport makeReport(const std::string& source, const BackupDestination& destination, const std::string& target,
                        Date started, bool dryRun, BackupStatus status, const Tally& tally);

// The local copy

/// A folder at the destination, opened without following links, or why it is
/// not there (0 while a dry run merely finds it missing).
struct TargetFolder {
    UniqueFd fd;
    int error = 0;
    /// Whether a killed run's partial copies were cleared from it in this
    /// run; only the thread walking the folder's entries touches it.
    mutable bool swept = false;

    /// Clears a killed run's partial copies before the first write into the folder.
    void prepareForWriting() const {
        if (swept || !fd.valid()) return;
        swept = true;
        BackupFiles::removeStalePartials(fd.get());
    }
};

/// The folder `name` in `parent`, made first when `create`; never a link.
TargetFolder openChild(const TargetFolder& parent, const std::string& name, bool create);
/// The destination's folder, opened by its path once per run (it may be
/// reached through a link: a sync folder often is). Every later step of the
/// run reaches the destination through it, so a path that leads elsewhere
/// meanwhile (a drive pulled, or another mounted in its place) takes none of
/// the run's writes.
TargetFolder openDestination(const std::string& path);
/// Whether `path` still leads to the folder `held`, by device and inode.
bool stillLeadsTo(const std::string& path, const TargetFolder& held);
/// The folder at `parts` below the open folder `base` (-1: none, which
/// `baseError` says why). Below the destination's folder, inside the backup
/// folder, no link is ever followed, so a link left there cannot lead a
/// write into the user's files elsewhere.
TargetFolder openTargetChain(int base, const std::vector<std::string>& parts, bool create, int baseError = EBADF);

/// The names in the open destination folder `folder` by the place each
/// takes at a destination that ignores case (Archive::folded). Read through
/// the folder itself: a lookup by name would go through the kernel's name
/// cache, which is case-exact even where the disk is not, and find a name
/// that the disk has long given to another file.
std::unordered_map<std::string, std::vector<std::string>> namesByPlace(int folder);
/// The one name in the open folder `folder` that takes the place of `name`
/// there: `name` itself where case counts; none where no name, or more than
/// one, takes it.
std::optional<std::string> spellingAt(int folder, const std::string& name, bool ignoringCase);
/// Why `name` is not copied to a destination that ignores case, where all
/// the names of `sharing`, `name` among them, would take one place.
std::string sharedPlaceReason(const std::vector<std::string>& sharing, const std::string& name);
/// The one name of a listing `places` (as namesByPlace gives it) that takes
/// the place of `name`; none where no name, or more than one, takes it.
std::optional<std::string> spellingIn(const std::unordered_map<std::string, std::vector<std::string>>& places,
                                      const std::string& name);

/// A regular file at the target is up to date when it has the same size and
/// the modification time of the source as the target's file system keeps it:
/// equal, or cut to that file system's step (whole seconds, or two seconds
/// on some, are matched within 2 seconds either way). A looser rule would
/// take a same-size rewrite a moment later for the copy made before it.
bool upToDate(int folder, const std::string& name, const struct stat& source);

/// Copies one regular file to `name` in the target folder. The copy is
/// written to a temporary file in that folder and renamed over any older
/// copy only once it is complete, so a failed or interrupted copy never
/// costs the previous one. Something in the way that is not a file (a
/// folder) makes the rename fail, and stays. The copy gets the source's
/// mode and carried attributes as far as `holding` says the destination keeps
/// them; `loss` says what kept some of them from arriving. A copy is complete
/// only at the length its source reports once it is read.
/// 0, an errno value, changedWhileCopied, sourceEndedEarly or copyCancelled.
int copyFile(int sourceFolder, const std::string& sourceName, const std::string& sourcePath, int targetFolder,
             const std::string& targetName, const CancelTokenPtr& cancel, const Attributes::Holding& holding,
             Attributes::Loss& loss);

/// Copies `source` incrementally into the destination's folder, open as
/// `held`; the run behind BackupEngine::run for a destination with a local path.
BackupReport copyLocally(const std::string& source, bool isDirectory, const BackupDestination& destination,
                         const TargetFolder& held, const BackupOptions& options, const CancelTokenPtr& cancel,
                         const BackupProgressHandler& progress);
/// BackupEngine::run through the destination's folder `held`, opened first
/// when it is not yet (never for an rclone remote): the runs of one offload
/// all write into the folder its first run opened. Records nothing in the
/// history: an offload records its runs as one.
BackupReport runHeld(const std::string& source, const BackupDestination& destination, const BackupOptions& options,
                     std::optional<TargetFolder>& held, const CancelTokenPtr& cancel,
                     const BackupProgressHandler& progress);

// The offload's report

/// The report of an offload's two runs as one run: the second's outcome and
/// failures, the first's start, and each file that either copied counted
/// once, with the length of its last copy. `firstCopies` and `secondCopies`
/// are the files each run noted (BackupOptions::copiedFiles).
BackupReport mergedRuns(const BackupReport& first, std::vector<CopiedFile> firstCopies, const BackupReport& second,
                        const std::vector<CopiedFile>& secondCopies);
/// Ends the report of an offload whose source stays where it is as
/// `outcome` (backupFellShort, stopped or checkFailed) says, in words.
void leftAlone(OffloadReport& report, OffloadOutcome outcome);
/// The message of an offload whose source stays because of the entries in
/// `kept`, each named with its reason.
std::string keptMessage(const std::vector<SourceHold::Kept>& kept);
/// Completes the report an offload's steps ended: what became of the local
/// files, where its message alone says it, and the outcome of a source that
/// went to the Trash.
void settled(OffloadReport& report);

// The offload's record

/// Renames the record at `record` to say the offload reached `stage`, through
/// the destination's folder `held` or rclone, and gives its new path. Throws
/// OstrevaneError when it cannot.
std::string markArchive(const BackupDestination& destination, const std::optional<TargetFolder>& held,
                        const std::string& record, Archive::Stage stage);
/// Takes back the record of an offload whose source stayed after all; a
/// record that stays is said after the message of `result`.
void withdrawArchive(const BackupDestination& destination, const std::optional<TargetFolder>& held,
                     const std::string& record, OffloadReport& result);
/// Why an offload may not go to the folder destination at `path`, open at
/// `held`: a folder of an rclone mount, whatever its cache mode, where the
/// check would read what rclone keeps in its local cache until it uploads
/// it, and the source would go while the remote may lack its copy. None
/// when it may.
std::optional<std::string> destinationRefusal(const std::string& path, const TargetFolder& held);

// The rclone copy

/// A file of the source whose copy would replace what an offload archived.
struct InTheWay {
    /// Its path below the copy's target as rclone lists and filters it.
    std::string listed;
    /// The source's file.
    std::string local;
    /// The record to remove to release it, when only an unsettled record keeps it (Archive::Keeping).
    std::optional<std::string> unsettledBy;
};
/// The files of the source whose copy would replace what an offload
/// archived on the destination's remote; not those that are still the very
/// file their record names as the source, which never left. Throws
/// OstrevaneError when the remote's records say there may be some but its
/// files cannot be listed.
std::vector<InTheWay> archivedInTheWay(const std::string& program, const std::string& source, bool isDirectory,
                                       const BackupDestination& destination, const std::string& target,
                                       const std::set<std::string>& excludes);
/// The copies at the remote `target` of the regular files of the source, as
/// an offload's record lists them, each with its source file's identity;
/// throws OstrevaneError when the remote cannot be listed or a file has no
/// copy of its own in its listing.
std::vector<Archive::File> remoteCopies(const std::string& program, const std::string& source, bool isDirectory,
                                        const std::string& target);
/// The rclone filter that matches exactly the path `below` the copy's
/// source, as rclone lists it (Rclone::listedPath).
std::string exactPathFilter(const std::string& below);

/// What a local copy of the source meets: every file and link not
/// excluded by name, each file by its length and each hard link of it again,
/// as each is copied again. Folders in `passOver` (by device and inode) are
/// not entered; those at most `parallelDepth` below the source are counted in
/// parallel.
struct SourceTotals {
    int64_t files = 0;
    int64_t lengths = 0;
};
SourceTotals totalsOf(const std::string& source, bool isDirectory, const std::set<std::string>& excludes,
                      const std::set<std::pair<dev_t, ino_t>>& passOver, int parallelDepth,
                      const CancelTokenPtr& cancel);

/// Why rclone failed, from how it ended (Shell::exitCode's `exitStatus`),
/// where it said nothing itself.
std::string rcloneEnding(int32_t exitStatus);
/// Copies `source` to the destination's rclone remote; throws OstrevaneError
/// when rclone or the remote is missing.
BackupReport runRclone(const std::string& source, const BackupDestination& destination, const BackupOptions& options,
                       const CancelTokenPtr& cancel, const BackupProgressHandler& progress);

}  // namespace BackupEngine
