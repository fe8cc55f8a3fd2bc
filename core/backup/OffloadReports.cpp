// What an offload reports: the runs of its backup counted as one, and its
// outcome in words, each said once from the data the front ends show too.
#include <algorithm>
#include <tuple>

#include "backup/Private.hpp"
#include "backup/SourceHold.hpp"
#include "text/Localization.hpp"

namespace BackupEngine {

// Counts the first run and the re-copy run as one report: files copied by both runs are matched by
// device and inode, and `firstCopies` is taken by value so it can be sorted for binary search.
BackupReport mergedRuns(const BackupReport& first, std::vector<CopiedFile> firstCopies, const BackupReport& second,
                        const std::vector<CopiedFile>& secondCopies) {
    auto before = [](const CopiedFile& one, const CopiedFile& other) {
        return std::tie(one.device, one.inode) < std::tie(other.device, other.inode);
    };
    std::sort(firstCopies.begin(), firstCopies.end(), before);
    // A file both runs copied counts once, as its last copy.
    int64_t twice = 0, twiceBytes = 0, twiceWithout = 0, twiceUnreadable = 0;
    for (const CopiedFile& file : secondCopies) {
        const auto found = std::lower_bound(firstCopies.begin(), firstCopies.end(), file, before);
        // No entry with the same device and inode is in the first run, so this file was copied
        // only once.
        if (found == firstCopies.end() || before(file, *found)) continue;
        ++twice;
        twiceBytes += found->bytes;
        // Files in both runs are subtracted once from each total: their bytes, and their attribute
        // counts as the first run recorded them.
        twiceWithout += found->attributesKept || found->attributesUnreadable ? 0 : 1;
        twiceUnreadable += found->attributesUnreadable ? 1 : 0;
    }
    // The second run's fields stand, but the id and start time come from the first run.
    BackupReport merged = second;
    merged.id = first.id;
    merged.startedAt = first.startedAt;
    merged.filesCopied = first.filesCopied + second.filesCopied - twice;
    // What the first run copied, the second found up to date.
    merged.filesSkipped = std::max<int64_t>(0, second.filesSkipped - (first.filesCopied - twice));
    merged.bytesCopied = first.bytesCopied + second.bytesCopied - twiceBytes;
    merged.copied = Fmt::bytes(merged.bytesCopied);
    const int64_t without = first.attributesNotKept.value_or(0) + second.attributesNotKept.value_or(0) - twiceWithout;
    merged.attributesNotKept = without > 0 ? std::optional(without) : std::nullopt;
    const int64_t unreadable = first.attributesUnreadable.value_or(0) + second.attributesUnreadable.value_or(0) -
                               twiceUnreadable;
    merged.attributesUnreadable = unreadable > 0 ? std::optional(unreadable) : std::nullopt;
    // The summary is rebuilt from the merged counts.
    merged.summary.clear();
    merged.summary = summaryText(merged);
    return merged;
}

void leftAlone(OffloadReport& report, OffloadOutcome outcome) {
    report.outcome = outcome;
    if (outcome == OffloadOutcome::checkFailed) {
        // A failed check has a fixed message. Any other outcome quotes the backup's summary,
        // marked as cancelled when stopped.
        report.message = report.localFiles = L("备份完成但校验未通过,本地文件保持不动。");
        return;
    }
    // Stopped after the backup, whose own summary says it was complete.
    const std::string& summary = report.backup.summary;
    report.message = L("备份没有完整成功(%@),本地文件保持不动。",
                       outcome == OffloadOutcome::stopped ? summary + L("(已取消)") : summary);
    report.localFiles = L("备份没有完整成功,本地文件保持不动。");
}

std::string keptMessage(const std::vector<SourceHold::Kept>& kept) {
    std::string list;
    // At most `errorLimit` entries are listed, with an ellipsis after them, while the count covers
    // every kept entry.
    for (size_t index = 0; index < kept.size() && index < BackupReport::errorLimit; ++index) {
        if (index > 0) list += L(";");
        list += L("%@(%@)", DisplayText::path(kept[index].path), kept[index].reason);
    }
    if (kept.size() > BackupReport::errorLimit) list += L(";") + "…";
    return L("备份和校验都成功,但 %@ 项未处理,本地文件保持不动:%@", kept.size(), list);
}

void settled(OffloadReport& report) {
    if (report.localFiles.empty()) report.localFiles = report.message;
    // A source still in the Trash after a failed put-back has `verified` false, so it is reported
    // as `leftInTrash`.
    if (report.sourceTrashed) report.outcome = report.verified ? OffloadOutcome::trashed : OffloadOutcome::leftInTrash;
}

}  // namespace BackupEngine
