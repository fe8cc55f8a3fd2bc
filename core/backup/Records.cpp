// The records of backups: the options and progress of a run, the reports of
// runs, offloads, evictions and plan runs with their JSON form, and the
// report made from a run's counts.
#include <algorithm>
#include <array>
#include <chrono>

#include "backup/Private.hpp"
#include "base/JSONCoding.hpp"

// The default options leave out every name of defaultExcludes; the second constructor takes its
// list exactly as given, so an empty list copies everything.
BackupOptions::BackupOptions() : excludes(defaultExcludes) {}
BackupOptions::BackupOptions(bool dryRun, std::vector<std::string> excludes)
    : dryRun(dryRun), excludes(std::move(excludes)) {}

// In runRclone these are bare entry names, compared with each entry's own name at any depth, and
// the same list goes to rclone's copy arguments, so a folder named node_modules is left out
// wherever it lies.
const std::vector<std::string> BackupOptions::defaultExcludes = {
    ".DS_Store", ".localized", ".Trash", "node_modules", "DerivedData", ".build", "__pycache__"};
// An offload leaves out only the first two names of defaultExcludes, so folders such as
// node_modules, DerivedData and __pycache__ are copied along with the rest.
const std::vector<std::string> BackupOptions::offloadExcludes = {".DS_Store", ".localized"};

// A total of zero or less (not yet known) reads as no progress rather than dividing by zero; the
// result is capped at 1, so 300 bytes done of 200 gives 1.0, while 50 of 200 gives 0.25.
double BackupProgress::fraction() const {
    if (bytesTotal <= 0) return 0;
    return std::min(1.0, static_cast<double>(bytesDone) / static_cast<double>(bytesTotal));
}

namespace {
// One table serves both directions, so rawValue and fromRaw stay each other's inverse; a new
// status needs an entry here and a larger array size, or it writes as an empty word and never
// reads back.
constexpr std::array<std::pair<BackupStatus, std::string_view>, 3> statusWords{{
    {BackupStatus::ok, "ok"},
    {BackupStatus::completedWithErrors, "completed_with_errors"},
    {BackupStatus::cancelled, "cancelled"},
}};
}  // namespace

namespace BackupStatuses {
// A linear search over the three entries; a status missing from the table yields an empty string.
std::string rawValue(BackupStatus status) {
    for (const auto& [candidate, word] : statusWords)
        if (candidate == status) return std::string(word);
    return {};
}

// Matches the stored word exactly, case included, so "OK" or "Cancelled" give none.
std::optional<BackupStatus> fromRaw(std::string_view raw) {
    for (const auto& [candidate, word] : statusWords)
        if (word == raw) return candidate;
    return std::nullopt;
}

// Cancellation wins over failures: a stopped run with 3 failures is cancelled, not
// completedWithErrors. runRclone passes its failures plus its conflicts, so a run whose only
// trouble is files in the way still completes with errors.
BackupStatus of(bool cancelled, int64_t failed) {
    if (cancelled) return BackupStatus::cancelled;
    return failed > 0 ? BackupStatus::completedWithErrors : BackupStatus::ok;
}
}  // namespace BackupStatuses

void to_json(json& value, const BackupStatus& status) { value = BackupStatuses::rawValue(status); }

// An unknown word throws rather than falling back to a default, so a record with a status this
// build does not know fails to load as a whole.
void from_json(const json& value, BackupStatus& status) {
    const auto raw = value.get<std::string>();
    const auto known = BackupStatuses::fromRaw(raw);
    if (!known) throw std::invalid_argument("unknown backup status: " + raw);
    status = *known;
}

namespace {

/// historyKeptAs stays out: it belongs to the run that wrote the history,
/// not to the stored record.
constexpr auto reportFields = JSONCoding::fields(
    JSONCoding::field("id", &BackupReport::id), JSONCoding::field("source", &BackupReport::source),
    JSONCoding::field("destinationId", &BackupReport::destinationId),
    JSONCoding::field("destinationName", &BackupReport::destinationName),
    JSONCoding::field("target", &BackupReport::target), JSONCoding::field("startedAt", &BackupReport::startedAt),
    JSONCoding::field("finishedAt", &BackupReport::finishedAt), JSONCoding::field("dryRun", &BackupReport::dryRun),
    JSONCoding::field("status", &BackupReport::status), JSONCoding::field("filesTotal", &BackupReport::filesTotal),
    JSONCoding::field("filesCopied", &BackupReport::filesCopied),
    JSONCoding::field("filesSkipped", &BackupReport::filesSkipped),
    JSONCoding::field("filesFailed", &BackupReport::filesFailed),
    JSONCoding::field("bytesCopied", &BackupReport::bytesCopied), JSONCoding::field("copied", &BackupReport::copied),
    JSONCoding::field("errors", &BackupReport::errors), JSONCoding::field("conflicts", &BackupReport::conflicts),
    JSONCoding::field("unsettledConflicts", &BackupReport::unsettledConflicts),
    JSONCoding::field("attributesNotKept", &BackupReport::attributesNotKept),
    JSONCoding::field("attributesUnreadable", &BackupReport::attributesUnreadable),
    JSONCoding::field("summary", &BackupReport::summary));

// Here "backup" is a whole BackupReport, encoded through the BackupReport conversions above.
constexpr auto offloadFields = JSONCoding::fields(
    JSONCoding::field("backup", &OffloadReport::backup), JSONCoding::field("verified", &OffloadReport::verified),
    JSONCoding::field("sourceTrashed", &OffloadReport::sourceTrashed),
    JSONCoding::field("dryRun", &OffloadReport::dryRun), JSONCoding::field("bytes", &OffloadReport::bytes),
    JSONCoding::field("message", &OffloadReport::message));

constexpr auto evictFields = JSONCoding::fields(
    JSONCoding::field("path", &EvictReport::path), JSONCoding::field("evicted", &EvictReport::evicted),
    JSONCoding::field("failed", &EvictReport::failed), JSONCoding::field("freedBytes", &EvictReport::freedBytes),
    JSONCoding::field("message", &EvictReport::message));

constexpr auto planRunFields = JSONCoding::fields(JSONCoding::field("plan", &PlanRun::plan),
                                                  JSONCoding::field("report", &PlanRun::report),
                                                  JSONCoding::field("error", &PlanRun::error));

}  // namespace

/// Besides the record's fields, the notice about a history file set aside, for
/// whoever reads the report of this run.
void to_json(json& object, const BackupReport& report) {
    // The notice is written after the listed fields and is not among reportFields, so reading a
    // report back through from_json does not restore it.
    JSONCoding::write(object, report, reportFields);
    if (auto notice = historyNotice(report)) object["historyNotice"] = *notice;
}
void from_json(const json& object, BackupReport& report) { JSONCoding::read(object, report, reportFields); }
void to_json(json& object, const OffloadReport& report) { JSONCoding::write(object, report, offloadFields); }
void from_json(const json& object, OffloadReport& report) { JSONCoding::read(object, report, offloadFields); }
void to_json(json& object, const EvictReport& report) { JSONCoding::write(object, report, evictFields); }
void from_json(const json& object, EvictReport& report) { JSONCoding::read(object, report, evictFields); }
void to_json(json& object, const PlanRun& run) { JSONCoding::write(object, run, planRunFields); }

namespace BackupEngine {

// Copies the tally into a fresh report stamped with its own id and finish time; optional parts are
// set only when they hold something, and the summary is written last because it reads the filled
// report.
BackupReport makeReport(const std::string& source, const BackupDestination& destination, const std::string& target,
                        Date started, bool dryRun, BackupStatus status, const Tally& tally) {
    BackupReport report;
    // Formatted once and stored as the report's copied text, beside the raw byte count.
    std::string bytesText = Fmt::bytes(tally.bytes);

    // Names that are no UTF-8 keep their bytes: the encoder escapes them, and
    // the paths still name what was copied.
    report.id = Text::randomIdentifier();
    report.source = source;
    report.destinationId = destination.id;
    report.destinationName = destination.name;
    report.target = target;
    report.startedAt = started;
    // Taken here, after the copy and its counting, so the finish time covers the whole run.
    report.finishedAt = std::chrono::system_clock::now();
    report.dryRun = dryRun;
    report.status = status;
    report.filesTotal = tally.total;
    report.filesCopied = tally.copied;
    report.filesSkipped = tally.skipped;
    report.filesFailed = tally.failed;
    report.bytesCopied = tally.bytes;
    report.copied = bytesText;
    report.errors = tally.errors;
    // Empty conflict lists and unsettled maps are left unset, so the report holds them only when
    // there were some.
    if (!tally.conflicts.empty()) report.conflicts = tally.conflicts;
    if (!tally.unsettledConflicts.empty()) report.unsettledConflicts = tally.unsettledConflicts;
    // Zero counts stay unset too: a run that kept every attribute holds no count for it.
    if (tally.attributesNotKept > 0) report.attributesNotKept = tally.attributesNotKept;
    if (tally.attributesUnreadable > 0) report.attributesUnreadable = tally.attributesUnreadable;
    report.summary.clear();
    // Must come last: summaryText reads the counts, status and conflicts set above.
    report.summary = summaryText(report);
    return report;
}

}  // namespace BackupEngine
