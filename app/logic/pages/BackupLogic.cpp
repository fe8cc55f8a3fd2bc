/*
 * Turns backup state into what the backup page shows and decides: the progress bar's fraction and
 * counts, the card grid's column count, each destination's symbol, location and label, a plan's
 * last-run line, whether a plan counts as running, and the empty-list text. AddPlanState holds the
 * add-a-plan choice: chose() takes the picked folder and preselects a destination, selectedRow()
 * and locationLine() read that choice against the current destination list, and add() hands out
 * the source and destination pair and clears the source.
 */
#include "pages/BackupLogic.hpp"

#include <algorithm>
#include <cmath>

#include "base/DisplayText.hpp"
#include "pages/GridColumns.hpp"
#include "pages/NumberText.hpp"
#include "text/Localization.hpp"

namespace BackupPageLogic {

// Returns zero instead of dividing while the total is unknown or zero, and caps at 1 so a done
// count that overtakes its total, say 120 bytes of 100, still gives a full bar rather than 1.2.
double progressFraction(const BackupProgress& progress) {
    if (progress.bytesTotal < 1) return 0;
    return std::min(1.0, double(progress.bytesDone) / double(progress.bytesTotal));
}

// Files and bytes each read done / total; the file counts are digit-grouped, the byte counts
// formatted as sizes.
std::string progressCounts(const BackupProgress& progress) {
    return L("%@ / %@ 个文件 · %@ / %@", NumberText::grouped(progress.filesDone),
             NumberText::grouped(progress.filesTotal), Fmt::bytes(progress.bytesDone), Fmt::bytes(progress.bytesTotal));
}

int gridColumns(double width) { return GridColumns::fitting(width, minimumCardWidth, gridSpacing); }

std::string kindSymbol(DestinationKind kind) {
    switch (kind) {
    case DestinationKind::icloud: return "icloud.fill";
    case DestinationKind::googleDrive: return "triangle.fill";
    case DestinationKind::dropbox: return "shippingbox.fill";
    case DestinationKind::oneDrive: return "cloud.fill";
    case DestinationKind::box: return "cube.box.fill";
    case DestinationKind::cloudFolder: return "arrow.triangle.2.circlepath.icloud.fill";
    case DestinationKind::rclone: return "network";
    case DestinationKind::folder: return "externaldrive.fill";
    }
    // Reached only by a value outside the listed kinds, which then shows the plain folder symbol.
    return "externaldrive.fill";
}

std::string location(const BackupDestination& destination) {
    // A folder destination shows its path with the home abbreviated; a remote shows its remote
    // text, and a destination with neither shows empty text.
    if (destination.path) return Paths::abbreviate(*destination.path);
    return destination.rcloneRemote.value_or("");
}

std::string destinationLabel(const BackupPlan& plan, const std::vector<BackupDestination>& destinations) {
    const auto found = std::find_if(destinations.begin(), destinations.end(),
                                    [&](const BackupDestination& d) { return d.id == plan.destinationId; });
    // A plan whose destination is no longer listed still gets a label: its raw destination id.
    return found == destinations.end() ? plan.destinationId : found->name;
}

std::optional<LastRunLine> lastRunLine(const BackupPlan& plan, Date now, const std::vector<BackupReport>& history) {
    // No line until the plan has run once. The tail starts as the stored summary, else the stored
    // status, else empty.
    if (!plan.lastRun) return std::nullopt;
    std::string tail = plan.lastSummary ? *plan.lastSummary : plan.lastStatus.value_or("");
    // Reports record the expanded source, so the plan's "~" path is expanded before the
    // comparison.
    const std::string source = Paths::expand(plan.source);
    const auto run = std::find_if(history.begin(), history.end(), [&](const BackupReport& report) {
        return report.finishedAt == *plan.lastRun && report.source == source &&
               plan.lastStatus == BackupStatuses::rawValue(report.status);
    });
    // A report that finished at the very same instant, for the same source and with the same
    // status, replaces the stored tail with its own summary text.
    if (run != history.end()) tail = summaryText(*run);
    const bool ok = plan.lastStatus == BackupStatuses::rawValue(BackupStatus::ok);
    return LastRunLine{Fmt::ago(*plan.lastRun, now) + " · " + tail, ok};
}

bool planIsRunning(const std::optional<std::string>& runningBackup, const std::string& planId) {
    // A run of all plans counts as running for every single plan.
    return runningBackup && (*runningBackup == planId || *runningBackup == allPlansKey);
}

bool offersRunAll(size_t planCount) { return planCount >= 2; }

std::string emptyPlansText(bool hasAvailableDestinations) {
    return hasAvailableDestinations ? L("还没有备份计划。点“添加备份…”选择要备份的文件夹。")
                                    : L("先准备一个备份目的地,再添加要备份的文件夹。");
}

// A target holding a ':' counts as revealable only when it starts with '/', so "remote:dir" is not
// revealable while "/Volumes/a:b" is.
bool revealable(const std::string& target) { return target.find(':') == std::string::npos || target.starts_with("/"); }

}  // namespace BackupPageLogic

void AddPlanState::chose(const std::optional<std::string>& folder, const std::vector<BackupDestination>& available) {
    if (!folder) return;
    // The first available destination is preselected; with none available the choice stays empty,
    // which add() refuses.
    newDestination = available.empty() ? std::string() : available.front().id;
    newSource = folder;
}

std::optional<size_t> AddPlanState::selectedRow(const std::vector<BackupDestination>& available) const {
    for (size_t row = 0; row < available.size(); ++row) {
        if (available[row].id == newDestination) return row;
    }
    // None also when the chosen destination has dropped out of `available`, which hides the
    // location line.
    return std::nullopt;
}

std::optional<std::string> AddPlanState::locationLine(const std::vector<BackupDestination>& available) const {
    const auto row = selectedRow(available);
    if (!row || !newSource) return std::nullopt;
    return L("位置:%@",
             DisplayText::path(Paths::abbreviate(BackupEngine::targetDescription(*newSource, available[*row]))));
}

std::optional<std::pair<std::string, std::string>> AddPlanState::add() {
    std::optional<std::pair<std::string, std::string>> plan;
    // A pair comes out only when both a source and a destination are chosen; the source is cleared
    // either way, while the destination choice stays.
    if (newSource && !newDestination.empty()) plan = std::make_pair(*newSource, newDestination);
    newSource.reset();
    return plan;
}
