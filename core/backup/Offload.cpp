// The offload: back the source up, check the copy file by file, record at the
// destination what it archived, and only then move the source to the Trash,
// held against other programs' opens, putting it back when it changed after
// its check or was opened meanwhile. The same checks answer the verifications
// on their own.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>

#include "backup/Archive.hpp"
#include "backup/Attributes.hpp"
#include "backup/BackupFiles.hpp"
#include "backup/CopyCheck.hpp"
#include "backup/Private.hpp"
#include "backup/SourceHold.hpp"
#include "backup/SourceStamps.hpp"
#include "base/DisplayText.hpp"
#include "base/Paths.hpp"
#include "clean/Cleaner.hpp"
#include "config/Rclone.hpp"
#include "platform/FileSystem.hpp"
#include "platform/FolderChain.hpp"
#include "platform/Host.hpp"
#include "platform/Trash.hpp"
#include "scan/Scanner.hpp"
#include "text/Localization.hpp"

namespace fs = std::filesystem;

namespace BackupEngine {

namespace {

/// Writes the copies and the record out to the destination's disk (`held`,
/// open from before the copy, so its flush reports every write-back error
/// since) and says whether they got there. The check read the copies back
/// from memory: a drive that fails its write-back, or is pulled before it,
/// would otherwise hold less than was checked once the source is gone.
/// rclone's copies are the remote's.
bool flushedToDisk(const BackupDestination& destination, const std::optional<TargetFolder>& held,
                   const std::string& target) {
    if (destination.rcloneRemote) return true;
    if (Backup::Hooks::active().flushCopies(target) != 0) return false;
    return held && held->fd.valid() && ::syncfs(held->fd.get()) == 0;
}

/// Records at the destination (its folder `held`) what the checked copies
/// are, so no later backup replaces them once the source is gone; gives the
/// record's path. Throws OstrevaneError when the record cannot be written.
std::string recordArchive(const std::string& source, const BackupDestination& destination,
                          const std::optional<TargetFolder>& held, const std::string& target, const CopyCheck& check) {
    if (destination.rcloneRemote) {
        auto program = Rclone::executable();
        if (!program)
            throw OstrevaneError(L("未找到 rclone。安装: sudo apt install rclone,然后运行 rclone config 添加网盘。"));
        struct stat info;
        const bool isDirectory = ::stat(source.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        return Archive::Remote::write(*program, *destination.rcloneRemote, source,
                                      remoteCopies(*program, source, isDirectory, target));
    }
    std::vector<Archive::File> files = check.copies;
    const std::string place = relativeTarget(source);
    for (Archive::File& file : files) file.path = place + file.path;
    if (!held || !held->fd.valid()) throw OstrevaneError(describe(held ? held->error : EBADF));
    return Archive::write(held->fd.get(), destination.path.value_or(""), source, files);
}

/// Why the source may not be offloaded before anything is copied; none when it may.
std::optional<std::string> offloadRefusal(const std::string& source) {
    if (auto reason = Cleaner::refusal(source)) return reason;
    // The Trash would take the link and leave what it leads to in place.
    struct stat info;
    if (::lstat(source.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        auto text = BackupFiles::linkText(AT_FDCWD, source);
        if (!text) return L("它是指向 %@ 的符号链接;请直接归档它指向的位置", "?");
        return L("它是指向 %@ 的符号链接;请直接归档它指向的位置", DisplayText::path(*text));
    }
    return std::nullopt;
}

/// Moves the checked source to the Trash and makes sure what went there is
/// what was checked: a source changed since its check, or one whose file
/// another program opened meanwhile, is put back. Files whose stamps cannot
/// tell are compared again through `sameAsChecked`. A source with a file in
/// use or an entry the backup does not copy stays where it is, whole.
/// `beginMove` marks the record right before the move, and throws
/// OstrevaneError when it cannot: the source then stays.
/// Fills the outcome of `result` but its message's success text.
bool trashCheckedSource(const std::string& source, const SourceStamps& stamps,
                        const SourceStamps::SameAsChecked& sameAsChecked, OffloadReport& result,
                        const std::function<void()>& beginMove) {
    SourceHold hold;
    if (auto kept = hold.take(source); !kept.empty()) {
        result.message = keptMessage(kept);
        return false;
    }
    if (!stamps.rootUnchanged(source)) {
        result.verified = false;
        result.message = L("%@ 在校验后有改动,本地文件保持不动。", DisplayText::path(source));
        return false;
    }
    try {
        beginMove();
    } catch (const OstrevaneError& error) {
        result.message = L("备份和校验都成功,但归档记录未能写入目的地:%@,本地文件保持不动。", error.message);
        return false;
    }
    std::string trashed;
    try {
        // The refusal checks again, on the folder the move then starts from.
        trashed = Cleaner::moveToTrash(source);
    } catch (const std::exception& error) {
        result.message = L("备份和校验都成功,但本地副本未能移到废纸篓:%@", error.what());
        return false;
    }
    // A file opened while it moved may be written to from now on, in the Trash.
    auto opened = hold.firstOpened(source);
    auto changed = opened ? std::nullopt : stamps.firstChange(trashed, source, sameAsChecked);
    if (!opened && !changed) opened = hold.firstOpened(source);
    // A writer behind a mount served from elsewhere went unseen by the
    // leases: what it wrote since the first look shows in this one.
    if (!opened && !changed && !hold.leasesSeeEveryOpener())
        changed = stamps.firstChange(trashed, source, sameAsChecked);
    if (!opened && !changed) {
        result.sourceTrashed = true;
        return true;
    }
    // The backup may not hold what went to the Trash. The hold lasts until
    // the source is back, so a program waiting to open it finds it there.
    result.verified = false;
    try {
        Trash::putBack(trashed, source);
        result.message = opened
                             ? L("%@ 在移动时被其他程序打开,本地文件已放回原处,没有归档。", DisplayText::path(*opened))
                             : L("%@ 在校验后有改动,本地文件已放回原处,没有归档。", DisplayText::path(*changed));
    } catch (const std::exception& error) {
        result.sourceTrashed = true;
        result.message = opened ? L("%@ 在移动时被其他程序打开,没有归档;本地文件未能放回原处(%@),仍在废纸篓中:%@",
                                    DisplayText::path(*opened), error.what(), DisplayText::path(trashed))
                                : L("%@ 在校验后有改动,没有归档;本地文件未能放回原处(%@),仍在废纸篓中:%@",
                                    DisplayText::path(*changed), error.what(), DisplayText::path(trashed));
    }
    return false;
}

}  // namespace

bool verifyLocal(const std::string& source, const std::string& target) {
    SourceStamps stamps;
    struct stat info;
    const bool isDirectory = ::stat(source.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    return checkLocal(source, placeAt(target, isDirectory), stamps).passed();
}

bool verifyRclone(const std::string& source, const std::string& target) { return Rclone::check(source, target); }

namespace {

/// The offload's steps, each ending the report where it stops.
OffloadReport offloadSteps(const std::string& sourcePath, const BackupDestination& destination, bool dryRun,
                           const CancelTokenPtr& cancel, const BackupProgressHandler& progress) {
    // One name from the first copy to the record's last path.
    const Host::NameHold name;
    const std::string source = Paths::expandGiven(sourcePath);
    if (auto reason = offloadRefusal(source))
        throw OstrevaneError(L("不能归档 %@:%@", DisplayText::path(source), *reason));
    // Opened once, before anything is copied; the copies, their check and
    // the record all reach the destination through it.
    std::optional<TargetFolder> held;
    if (!destination.rcloneRemote && destination.path) {
        held = openDestination(*destination.path);
        if (auto refusal = destinationRefusal(*destination.path, *held)) throw OstrevaneError(*refusal);
    }
    const int64_t size = Scanner::quickSize(source);

    OffloadReport result;
    SourceStamps stamps;
    const bool stampedBeforeCopy = destination.rcloneRemote && !dryRun && stamps.record(source);
    BackupOptions options(dryRun, BackupOptions::offloadExcludes);
    std::vector<CopiedFile> copies;
    options.copiedFiles = &copies;
    result.backup = runHeld(source, destination, options, held, cancel, progress);
    result.dryRun = dryRun;
    if (dryRun) {
        result.bytes = size;
        result.message = L("试运行:将备份到 %@,校验后把本地的 %@ 移到废纸篓。", DisplayText::path(result.backup.target),
                           Fmt::bytes(size));
        result.outcome = OffloadOutcome::dryRun;
        result.localFiles = result.message;
        // Said before the user confirms: once the source is gone, what the
        // destination could not hold exists nowhere.
        if (auto notice = attributesNotice(result.backup)) result.message += " " + *notice;
        return result;
    }
    if (result.backup.status != BackupStatus::ok) {
        BackupHistory::record(result.backup);
        leftAlone(result, OffloadOutcome::backupFellShort);
        return result;
    }
    struct stat info;
    const bool isDirectory = ::stat(source.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    const std::string target = copyTarget(source, isDirectory, destination);
    const CopyPlace copy = held
                               ? placeBelow(*held, source, isDirectory, target, Archive::ignoresCase(*destination.path))
                               : CopyPlace{};
    CopyCheck check;
    bool again = false;
    try {
        check = checkCopy(source, destination, target, copy, stamps, stampedBeforeCopy, cancel);
        // Copies that look current but differ (a rewrite that kept the size
        // and the time, or one after the copy): copied once more, then
        // checked again. The report counts the two runs as one.
        again = check.complete && !check.differing.empty();
        if (again) {
            options.copyAgain = std::move(check.differing);
            const std::vector<CopiedFile> first = std::exchange(copies, {});
            BackupReport second = runHeld(source, destination, options, held, cancel, progress);
            result.backup = mergedRuns(result.backup, first, second, copies);
        }
    } catch (...) {
        // The copies made stay made, and the history says so.
        BackupHistory::record(result.backup);
        throw;
    }
    BackupHistory::record(result.backup);
    if (result.backup.status != BackupStatus::ok) {
        leftAlone(result, OffloadOutcome::backupFellShort);
        return result;
    }
    if (again) check = checkCopy(source, destination, target, copy, stamps, stampedBeforeCopy, cancel);
    // A cancel during the check or the flush is no licence to move the source: it stays.
    if (isCancelled(cancel) || !check.passed()) {
        leftAlone(result, isCancelled(cancel) ? OffloadOutcome::stopped : OffloadOutcome::checkFailed);
        return result;
    }
    result.verified = true;
    std::string record;
    try {
        record = recordArchive(source, destination, held, target, check);
    } catch (const OstrevaneError& error) {
        result.message = L("备份和校验都成功,但归档记录未能写入目的地:%@,本地文件保持不动。", error.message);
        return result;
    }
    // The record goes to the disk with the copies: the source goes only once both are there.
    const bool stored = flushedToDisk(destination, held, target);
    if (isCancelled(cancel) || !stored) {
        result.verified = false;
        leftAlone(result, isCancelled(cancel) ? OffloadOutcome::stopped : OffloadOutcome::checkFailed);
        withdrawArchive(destination, held, record, result);
        return result;
    }
    Backup::Hooks::active().afterCheck();
    // A drive pulled (or unmounted) since the first open took the copies and
    // the record with it; its path may now lead to the bare mount point.
    if (held && !stillLeadsTo(*destination.path, *held)) {
        result.message = L("备份和校验都成功,但 %@ 的磁盘在归档期间被移走了,本地文件保持不动。",
                           DisplayText::path(*destination.path));
        withdrawArchive(destination, held, record, result);
        return result;
    }
    // A stop asked for by now finds the move not begun: the source stays, and so no record may.
    if (isCancelled(cancel)) {
        result.verified = false;
        leftAlone(result, OffloadOutcome::stopped);
        withdrawArchive(destination, held, record, result);
        return result;
    }
    const BackupReport& backup = result.backup;
    const bool trashed = trashCheckedSource(source, stamps, recheck(source, destination, copy), result, [&] {
        record = markArchive(destination, held, record, Archive::Stage::moving);
    });
    // A source that stayed is no archive's only copy; one that left is, and its record says so.
    std::string unsettled;
    if (!result.sourceTrashed) {
        withdrawArchive(destination, held, record, result);
    } else {
        try {
            record = markArchive(destination, held, record, Archive::Stage::moved);
        } catch (const OstrevaneError& error) {
            unsettled = L("归档记录 %@ 未能标记为已完成(%@),它仍会保留这些副本。", DisplayText::path(record),
                          error.message);
        }
    }
    if (!trashed) {
        result.message += unsettled;
        return result;
    }
    result.bytes = size;
    result.message = L("已备份到 %@ 并校验通过,本地副本(%@)已移到废纸篓。清倒废纸篓后释放空间。",
                       DisplayText::path(backup.target), Fmt::bytes(size));
    if (destination.kind == DestinationKind::icloud)
        result.message += L("备份在 iCloud 云盘中仍占本地空间,上传完成后可用 evict 释放本地副本。");
    result.message += unsettled;
    result.localFiles = result.message;
    if (auto notice = attributesNotice(backup)) result.message += " " + *notice;
    return result;
}

}  // namespace

OffloadReport offload(const std::string& source, const BackupDestination& destination, bool dryRun,
                      const CancelTokenPtr& cancel, const BackupProgressHandler& progress) {
    OffloadReport report = offloadSteps(source, destination, dryRun, cancel, progress);
    settled(report);
    return report;
}

}  // namespace BackupEngine
