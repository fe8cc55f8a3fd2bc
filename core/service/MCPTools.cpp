// The fourteen tools behind "tools/call", each one entry of the tool table:
// its listing, its arguments with their defaults, and a runner that reads
// them, calls one engine operation and returns its record as pretty JSON.
#include "Service.hpp"
#include "backup/Backup.hpp"
#include "base/DisplayText.hpp"
#include "base/JSONCoding.hpp"
#include "clean/Cleaner.hpp"
#include "clean/DestinationGuard.hpp"
#include "clean/Suggestions.hpp"
#include "config/Config.hpp"
#include "config/Destinations.hpp"
#include "platform/FileManager.hpp"
#include "platform/StopSignals.hpp"
#include "platform/Trash.hpp"
#include "scan/ScanStore.hpp"
#include "scan/ScanView.hpp"
#include "scan/Scanner.hpp"
#include "service/MCPServer.hpp"
#include "service/MCPToolTable.hpp"
#include "text/Localization.hpp"

namespace MCPTools {

namespace {

// Every runner except revealInFileManager returns its record through this indented encoding, so
// each tool answers with one pretty JSON document.
std::string pretty(const json& value) { return JSONOut::encode(value, true); }

// The record list_backup_destinations returns: the discovered destinations, the saved plans, a
// usage hint and the configuration warning.
struct Listing {
    std::vector<BackupDestination> destinations;
    std::vector<BackupPlan> plans;
    std::string hint;
    /// Why the plans may be missing: the configuration file could not be read.
    std::optional<std::string> warning;
};
// The key each Listing member is written under; to_json hands this list to JSONCoding::write, so a
// member added to Listing needs an entry here to reach the result.
constexpr auto listingFields = JSONCoding::fields(
    JSONCoding::field("destinations", &Listing::destinations), JSONCoding::field("plans", &Listing::plans),
    JSONCoding::field("hint", &Listing::hint), JSONCoding::field("warning", &Listing::warning));
// Lets a Listing convert to json where pretty takes one; found by argument-dependent lookup
// because it sits in the same namespace as Listing.
void to_json(json& object, const Listing& listing) { JSONCoding::write(object, listing, listingFields); }

/// The tool's own stderr line about an unreadable configuration, for results.
std::optional<std::string> configurationWarning() { return ConfigStore::unreadableNotice(); }

// Forwards the call's progressToken so that the closure, made by the server, reports this call's
// scan progress.
std::function<void(const ScanProgress&)> scanProgress(const ToolCall& call) {
    return call.server.scanProgress(call.progressToken);
}

// Same as scanProgress, for the backup engine's progress.
std::function<void(const BackupProgress&)> backupProgress(const ToolCall& call) {
    return call.server.backupProgress(call.progressToken);
}

// Shared by scan_directory, largest_files and find_duplicates: path falls back to the home folder
// when absent, and refresh is false unless given, so the scan cache may answer.
Service::Tree folderLookup(const ToolCall& call) {
    std::string path = call.arguments.string("path").value_or(Paths::home());
    return Service::tree(path, call.arguments.flag("refresh"), nullptr, scanProgress(call));
}

// Runners

std::string diskStatus(const ToolCall&) { return pretty(Service::status()); }

// depth and top arrive already clamped to their table ranges (1–6, default 2; 1–50, default 10),
// so the int casts cannot overflow; for example, depth=9 reaches ScanView as 6.
std::string scanDirectory(const ToolCall& call) {
    auto lookup = folderLookup(call);
    auto depth = static_cast<int>(call.arguments.clamped("depth"));
    auto top = static_cast<int>(call.arguments.clamped("top"));
    return pretty(ScanView::make(lookup.result, &lookup.node, depth, top, lookup.cached));
}

// limit is clamped to 1–200 (default 25) and min_size_mb defaults to 100. older_than_days is a
// plain parameter with no default, so the age filter stays off unless given.
std::string largestFiles(const ToolCall& call) {
    auto lookup = folderLookup(call);
    const ToolArguments& arguments = call.arguments;
    return pretty(Service::largestFiles(lookup.node, arguments.clamped("limit"), arguments.megabytes("min_size_mb"),
                                        arguments.integer("older_than_days")));
}

/// Notes when a suggestion to empty the Trash that an answer shows measured
/// it: a later confirmed emptying deletes only what it measured.
void noteShown(const ToolCall& call, const Suggestion& suggestion) {
    // Only Trash-emptying suggestions touch the session, and each overwrites the measurement
    // before it, so the latest answer showing that suggestion is the one a confirmed emptying
    // keeps to.
    if (suggestion.action == CleanAction::emptyTrash) call.server.session().trashShown = suggestion.measuredTrash;
}

// Every suggestion in the report is noted before the report is returned, so the answer the agent
// sees and the session's record of it come from the same analysis.
std::string getSuggestions(const ToolCall& call) {
    const ToolArguments& arguments = call.arguments;
    SuggestionReport report = Service::suggestions(arguments.flag("quick"), arguments.flag("refresh"), nullptr,
                                                   scanProgress(call));
    for (const auto& suggestion : report.suggestions) noteShown(call, suggestion);
    return pretty(report);
}

/// Applies a suggestion of this call's analysis, held to what the session's
/// earlier answers showed of it: a confirmed emptying deletes only the items
/// the analysis behind the last answer that showed it measured, and a
/// confirmed move moves only what the last dry run of it listed, and only as
/// that dry run measured it: what a scan since measured under the same names
/// was never shown.
CleanResult applyInSession(const ToolCall& call, Suggestion suggestion) {
    // The suggestion is a copy, so the session values written into it below change only this
    // call's application.
    MCPServer::Session& session = call.server.session();
    // confirm absent means a dry run; only confirm=true acts.
    const bool dryRun = !call.arguments.flag("confirm");
    Cleaner::ApplyLimits limits;
    // The destination guard's keep list holds for dry runs and confirmed runs alike, so a dry run
    // lists only what a confirmed run could move.
    limits.keep = DestinationGuard::keep();
    // Three cases. A dry run notes the Trash measurement. A confirmed emptying swaps this call's
    // measurement for the session's. A confirmed move with an earlier dry run is limited to that
    // dry run's paths. A confirmed move with no dry run of its id keeps the default
    // limits.approved.
    if (dryRun) {
        noteShown(call, suggestion);
    } else if (suggestion.action == CleanAction::emptyTrash) {
        // Shown nothing yet, the session approved nothing to delete: this
        // call's analysis also measured whatever the session moved there.
        suggestion.measuredTrash = session.trashShown.value_or(Trash::MeasuredEntries());
    } else if (auto listed = session.dryRunListed.find(suggestion.id); listed != session.dryRunListed.end()) {
        // Example: a dry run of id "x" listed [a, b]; a file c that a scan found since is outside
        // approved, so the confirmed move leaves it.
        limits.approved = listed->second;
        // When a dry run was listed but measured nothing, suggestion.seen stays as this call's
        // analysis measured it.
        if (auto measured = session.dryRunSeen.find(suggestion.id); measured != session.dryRunSeen.end())
            suggestion.seen = measured->second;
    }
    // Cleaner::apply does the listing or moving itself; this function only picks the limits and
    // the measurements it works from.
    CleanResult result = Cleaner::apply(suggestion, dryRun, limits);
    // Only dry runs of moves are recorded. Confirmed runs leave the records, so a repeated confirm
    // keeps to the same dry-run list.
    if (dryRun && suggestion.action != CleanAction::emptyTrash) {
        // The record is replaced, not merged: a second dry run that lists only [a] narrows a later
        // confirm to a.
        session.dryRunListed[suggestion.id] = result.trashed;
        // A dry run with no measurement erases the old one, so an earlier measurement is never
        // paired with this newer list.
        if (suggestion.seen)
            session.dryRunSeen[suggestion.id] = *suggestion.seen;
        else
            session.dryRunSeen.erase(suggestion.id);
    }
    return result;
}

// The analysis is run afresh on each call, and the first suggestion whose id matches is applied;
// an id is required, so a missing one fails before any scan.
std::string applySuggestion(const ToolCall& call) {
    std::string id = call.arguments.require("id");
    auto report = Service::suggestionsToApply(nullptr, scanProgress(call));
    for (const auto& suggestion : report.suggestions)
        if (suggestion.id == id) return pretty(applyInSession(call, suggestion));
    // The ids on offer are joined with ", ", for example "caches, logs", and are empty when the
    // report has none; the error names both the id asked for and this list.
    std::string available;
    for (const auto& suggestion : report.suggestions) available += (available.empty() ? "" : ", ") + suggestion.id;
    throw OstrevaneError(L("没有 id 为 %@ 的建议。当前可用: %@", id, available));
}

/// Moves the paths to the Trash, held to what the session's answers showed
/// of them: a confirmed path that a dry run or a duplicate search listed
/// moves only while it is the item the latest of them showed; one none
/// listed moves as it stands.
std::string moveToTrash(const ToolCall& call) {
    // A missing or empty paths list is an error rather than a no-op.
    auto paths = call.arguments.strings("paths");
    if (!paths || paths->empty()) throw OstrevaneError(L("缺少参数 paths"));
    // The session's shown items are handed to a confirmed trash, so Cleaner can hold each path to
    // what an earlier answer showed of it.
    Cleaner::ShownItems& shown = call.server.session().shown;
    if (call.arguments.flag("confirm")) return pretty(Cleaner::trash(*paths, false, &shown));
    SeenFolders listed;
    // A dry run gets no shown items but collects what it measured into listed.
    CleanResult result = Cleaner::trash(*paths, true, nullptr, &listed);
    // Each listed path replaces any earlier entry for it, paired with a localized note, so the
    // latest listing of a path wins. Paths this dry run did not list keep their older entries.
    for (auto& [path, item] : listed) shown[path] = {std::move(item), L("试运行之后有改动")};
    return pretty(result);
}

// A confirmed call empties the whole Trash through Cleaner::emptyTrash, not through the session's
// trashShown, unlike a confirmed apply_suggestion of an emptying suggestion.
std::string emptyTrash(const ToolCall& call) {
    if (call.arguments.flag("confirm")) return pretty(Cleaner::emptyTrash());
    // Without confirm, only the Trash's allocated size is measured and reported with a localized
    // request for confirmation; nothing is deleted.
    int64_t bytes = Trash::allocatedSize();
    std::string size = Fmt::bytes(bytes);
    return pretty(CleanResult(
        true, {}, {}, bytes,
        L("废纸篓当前约 %@(没有读取权限的部分算不进来)。清倒不可恢复,需用户明确同意后以 confirm=true 再次调用。",
          size)));
}

// The configuration warning travels with the plans, so plans missing because of an unreadable
// configuration are explained in the same answer.
std::string listBackupDestinations(const ToolCall&) {
    return pretty(
        Listing{Destinations::discover(true), ConfigStore::load().plans,
                L("destination 参数可以用上面的 id,也可以直接给一个文件夹路径(外置硬盘、NAS、任意网盘的同步目录)。"),
                configurationWarning()});
}

std::string backupToCloud(const ToolCall& call) {
    BackupDestination destination = DestinationGuard::resolve(call.arguments.require("destination"));
    // Caller excludes are appended to the defaults, never replacing them; for example,
    // exclude=["build"] skips the defaults and build.
    std::vector<std::string> excludes = BackupOptions::defaultExcludes;
    if (auto extra = call.arguments.strings("exclude")) excludes.insert(excludes.end(), extra->begin(), extra->end());
    bool dryRun = call.arguments.flag("dry_run");
    std::string source = call.arguments.require("source");
    const auto cancel = std::make_shared<CancelToken>();
    // The Catch lives for the whole run and shares the cancel token with the engine; took()
    // afterwards tells whether a signal arrived, which the session keeps so the server ends after
    // this answer.
    const StopSignals::Catch stop(cancel);
    BackupReport report = BackupEngine::run(source, destination, BackupOptions(dryRun, excludes), cancel,
                                            backupProgress(call));
    call.server.session().stopAsked = stop.took();
    return pretty(report);
}

std::string offloadToCloud(const ToolCall& call) {
    BackupDestination destination = DestinationGuard::resolve(call.arguments.require("destination"));
    std::string source = call.arguments.require("source");
    const auto cancel = std::make_shared<CancelToken>();
    const StopSignals::Catch stop(cancel);
    // Dry run unless confirm=true; the inversion makes the safe preview the default.
    OffloadReport report = BackupEngine::offload(source, destination, !call.arguments.flag("confirm"), cancel,
                                                 backupProgress(call));
    call.server.session().stopAsked = stop.took();
    return pretty(report);
}

std::string backupHistory(const ToolCall& call) {
    // An unreadable history throws, because an empty list would tell the agent there were no
    // backups.
    auto reading = BackupHistory::read();
    // An empty list would tell the agent there were no backups.
    if (reading.unreadable) throw OstrevaneError(BackupHistory::unreadableNotice());
    auto& history = reading.reports;
    // Summaries are filled for every report before truncation; resize then keeps the first limit
    // entries as read (limit 1–100, default 10), for example 10 of 30.
    for (auto& report : history) report.summary = summaryText(report);
    auto limit = static_cast<size_t>(call.arguments.clamped("limit"));
    if (history.size() > limit) history.resize(limit);
    return pretty(history);
}

std::string evictLocalCopies(const ToolCall& call) {
    return pretty(BackupEngine::evict(call.arguments.require("path")));
}

std::string findDuplicates(const ToolCall& call) {
    auto lookup = folderLookup(call);
    // min_size_mb defaults to 50 here. The same floor goes both to the search and to floorNote,
    // which compares it with the scan's own minNodeSize.
    const int64_t minSize = call.arguments.megabytes("min_size_mb");
    std::map<std::string, SeenFolder> measured;
    Service::DuplicateReport report = Service::duplicates(lookup.node, minSize, call.arguments.flag("verify"), 50,
                                                          &measured);
    report.floorNote = Service::floorNote(minSize, lookup.result.minNodeSize);
    // A copy the user trashes for its twin must be the file compared.
    for (auto& [path, item] : measured) call.server.session().shown[path] = {std::move(item), L("显示之后有改动")};
    return pretty(report);
}

std::string revealInFileManager(const ToolCall& call) {
    // A leading ~ is expanded before the file manager is asked.
    std::string path = Paths::expandGiven(call.arguments.require("path"));
    FileManager::showItem(path);
    // The answer is built by hand; the path goes through the JSON encoder so quotes and
    // backslashes in it stay valid, for example {"revealed": "/home/a/x"}.
    return "{\"revealed\": " + JSONOut::encode(json(path), false) + "}";
}

// The table

/// No default: absent when absent.
Parameter plain(const char* name, ParameterType type, const char* description) {
    // Field order is name, type, description, default, whether the default is stated, and an
    // optional clamp range.
    return {name, type, description, nullptr, false, std::nullopt};
}

Parameter text(const char* name, const char* description) { return plain(name, ParameterType::text, description); }

Parameter texts(const char* name, const char* description) { return plain(name, ParameterType::texts, description); }

/// False when absent; `stated` adds " Default false." to the listing.
Parameter flag(const char* name, const char* description, bool stated = false) {
    // The default is false; stated is false unless asked for, so the listing stays silent about
    // it.
    return {name, ParameterType::flag, description, false, stated, std::nullopt};
}

/// Clamped into [low, high], `fallback` when absent, stated in the listing.
Parameter clampedInteger(const char* name, const char* description, int64_t low, int64_t high, int64_t fallback) {
    // The default is always stated for clamped integers.
    return {name, ParameterType::integer, description, fallback, true, std::pair{low, high}};
}

/// A size in megabytes, `fallback` when absent, stated in the listing.
Parameter megabytes(const char* name, const char* description, int64_t fallback) {
    // No clamp range, so any number passes; the fallback is in megabytes, converted by
    // ToolArguments::megabytes.
    return {name, ParameterType::number, description, fallback, true, std::nullopt};
}

// path, refresh and confirm are built once and shared by every tool that takes them. The push
// order here is the order tools() lists.
std::vector<Tool> buildTable() {
    const Parameter path = text("path", "Absolute path or ~ path. Defaults to the home folder.");
    const Parameter refresh = flag("refresh", "Ignore the 15-minute scan cache and rescan.");
    const Parameter confirm = flag("confirm",
                                   "false (default) = dry run that only reports what would happen. Set true only after "
                                   "the user approved the dry-run result.");
    // Four names spell the two booleans each entry takes after its required list: reads/changes
    // for the first, destructive/harmless for the second.
    constexpr bool reads = true, changes = false, destructive = true, harmless = false;

    std::vector<Tool> tools;
    tools.push_back({"disk_status",
                     "Disk status",
                     "Capacity, used and available space for every mounted volume, whether the home folder can be "
                     "read (fullDiskAccess), and when the home folder was last scanned. Fast; call this first.",
                     {},
                     {},
                     reads,
                     harmless,
                     diskStatus});
    tools.push_back({"scan_directory",
                     "Scan a folder",
                     "Size breakdown of a folder as a tree (largest children first). The first scan of the home "
                     "folder walks every file and can take a minute; results are cached for 15 minutes and "
                     "sub-folders are answered from that cache.",
                     {path, clampedInteger("depth", "Levels of children to return, 1-6.", 1, 6, 2),
                      clampedInteger("top", "Children per folder, 1-50.", 1, 50, 10), refresh},
                     {},
                     reads,
                     harmless,
                     scanDirectory});
    tools.push_back(
        {"largest_files",
         "Largest files",
         "The biggest individual files under a path, optionally only ones not modified for N days.",
         {path, clampedInteger("limit", "How many files.", 1, 200, 25),
          megabytes("min_size_mb", "Minimum size in MB.", 100),
          plain("older_than_days", ParameterType::integer, "Only files not modified for at least this many days."),
          refresh},
         {},
         reads,
         harmless,
         largestFiles});
    tools.push_back({"get_suggestions",
                     "Cleanup suggestions",
                     "Ranked cleanup suggestions with reclaimable size, risk (safe / review / caution), the paths "
                     "involved and \u2014 where one exists \u2014 a better command to run. Each has an id for "
                     "apply_suggestion. quick=true only checks well-known cache locations and skips the full scan.",
                     {flag("quick", "Skip the full home scan.", true), refresh},
                     {},
                     reads,
                     harmless,
                     getSuggestions});
    // "id" is listed as required, and applySuggestion reads it through require.
    tools.push_back({"apply_suggestion",
                     "Apply a suggestion",
                     "Carries out one autoApplicable suggestion by moving its files to the Trash (recoverable). "
                     "Dry run unless confirm=true.",
                     {text("id", "Suggestion id from get_suggestions."), confirm},
                     {"id"},
                     changes,
                     destructive,
                     applySuggestion});
    tools.push_back({"move_to_trash",
                     "Move to Trash",
                     "Moves specific files or folders to the Trash (recoverable until the Trash is emptied). "
                     "Protected folders such as ~/Documents itself are refused. Dry run unless confirm=true.",
                     {texts("paths", "Absolute or ~ paths."), confirm},
                     {"paths"},
                     changes,
                     destructive,
                     moveToTrash});
    tools.push_back({"empty_trash",
                     "Empty the Trash",
                     "Permanently deletes everything in the Trash. This is what actually frees the space after a "
                     "cleanup. Irreversible: requires confirm=true and the user's explicit approval.",
                     {confirm},
                     {},
                     changes,
                     destructive,
                     emptyTrash});
    tools.push_back({"list_backup_destinations",
                     "Backup destinations",
                     "Cloud drives and folders that can receive backups: folders synced by a cloud drive client "
                     "(such as Nextcloud or Dropbox), Google accounts added in the desktop's online accounts, "
                     "rclone remotes, external drives and user-added folders, plus saved backup plans.",
                     {},
                     {},
                     reads,
                     harmless,
                     listBackupDestinations});
    // Marked changes but harmless: it writes at the destination without deleting there, so a
    // read-only offer leaves it out.
    tools.push_back(
        {"backup_to_cloud",
         "Back up a folder",
         "Incrementally copies a file or folder to a destination under 'Ostrevane Backups/<computer "
         "name>/\u2026'. Only new or changed files are copied and nothing is ever deleted at the "
         "destination, so it is safe to rerun. Use dry_run=true to preview a large backup.",
         {text("source", "File or folder to back up."),
          text("destination", "Destination id from list_backup_destinations, or a folder path."),
          flag("dry_run", "Only report what would be copied.", true),
          texts("exclude",
                "Extra file or folder names to skip (node_modules, .DS_Store etc. are skipped by default).")},
         {"source", "destination"},
         changes,
         harmless,
         backupToCloud});
    tools.push_back(
        {"offload_to_cloud",
         "Offload to cloud",
         "Frees local space without losing data: backs the path up, verifies every file arrived, then "
         "moves the local copy to the Trash. Dry run unless confirm=true.",
         {text("source", "File or folder to offload."), text("destination", "Destination id or folder path."), confirm},
         {"source", "destination"},
         changes,
         destructive,
         offloadToCloud});
    // limit has an empty description; the listing states only its range and its default.
    tools.push_back({"backup_history",
                     "Backup history",
                     "Most recent backup runs with their results.",
                     {clampedInteger("limit", "", 1, 100, 10)},
                     {},
                     reads,
                     harmless,
                     backupHistory});
    tools.push_back({"evict_local_copies",
                     "Release local cloud copies",
                     "Removes the local copy of files that their cloud drive reports as uploaded; they stay in the "
                     "cloud and download again on demand. Files not reported as uploaded are left alone and counted "
                     "as not handled; the cloud drive clients on Linux report no upload state, so nothing is removed.",
                     {text("path", "A file or folder inside a cloud drive's synced folder.")},
                     {"path"},
                     changes,
                     harmless,
                     evictLocalCopies});
    tools.push_back({"find_duplicates",
                     "Find duplicate files",
                     "Groups of identical files and how much space the extra copies waste.",
                     {path, megabytes("min_size_mb", "Ignore files smaller than this.", 50),
                      flag("verify", "Hash whole files instead of head and tail. Slower, certain."), refresh},
                     {},
                     reads,
                     harmless,
                     findDuplicates});
    // Marked changes, so a read-only server does not offer it even though it only opens a window.
    tools.push_back({"reveal_in_finder",
                     "Show in the file manager",
                     "Opens the file manager with the item selected so the user can look at it themselves.",
                     {text("path", "Path to reveal.")},
                     {"path"},
                     changes,
                     harmless,
                     revealInFileManager});
    return tools;
}

}  // namespace

// Built on first use and kept for the process; static initialization is thread-safe, and the
// returned reference stays valid.
const std::vector<Tool>& table() {
    static const std::vector<Tool> tools = buildTable();
    return tools;
}

}  // namespace MCPTools

std::string MCPServer::call(const std::string& name, const json& arguments, const std::optional<json>& progressToken) {
    // A tool this server does not offer is looked up as nullptr, so it fails with the same error
    // as a tool that does not exist.
    const MCPTools::Tool* tool = offers(name) ? MCPTools::find(name) : nullptr;
    if (!tool) throw OstrevaneError("Unknown tool: " + name);
    // Arguments that are not an object (null, an array) are read as {}, so every parameter falls
    // back to its default.
    const json given = arguments.is_object() ? arguments : json::object();
    const MCPTools::ToolArguments reader(*tool, given);
    // The reader refers to the tool and to given, both of which outlive run because it returns
    // before they go out of scope.
    return tool->run({reader, *this, progressToken});
}
