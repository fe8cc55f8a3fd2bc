// `backup`, `offload`, `evict`, `history`, and the running of plans.
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "Command.hpp"
#include "PlanRun.hpp"
#include "Service.hpp"
#include "backup/Backup.hpp"
#include "clean/DestinationGuard.hpp"
#include "config/Config.hpp"
#include "config/Destinations.hpp"
#include "platform/StopSignals.hpp"

namespace cli {
namespace {

// With no progress to show, the engine gets a null handler. Otherwise each update redraws one
// terminal line, and the percent truncates, e.g. a fraction of 0.457 prints 45.
BackupProgressHandler progressFor(const Arguments& arguments) {
    if (!showsProgress(arguments)) return nullptr;
    return [](const BackupProgress& progress) {
        int64_t percent = static_cast<int64_t>(progress.fraction() * 100);
        printProgress(L("\r\x1b[K备份中… %@%%  %@/%@ 个文件", percent, progress.filesDone, progress.filesTotal));
    };
}

// Shared by backup, offload and plan runs: the source and destination lines that come before a
// summary.
void printPlace(const std::string& source, const std::string& destinationName, const std::string& target) {
    printLine(L("  来源   %@", shownPath(source)));
    printLine(L("  目的地 %@ → %@", shownName(destinationName), shownPath(target)));
}

/// On standard error, so a JSON reader of standard output still gets one document.
void printNotice(const std::string& text) {
    endProgress();
    std::fputs((shown(text) + "\n").c_str(), stderr);
}

void reportKeptHistory(const BackupReport& report) {
    if (auto notice = historyNotice(report)) printNotice(*notice);
}

/// Each summary in the reader's language, from the stored counts.
std::vector<BackupReport> inReadingLanguage(std::vector<BackupReport> reports) {
    // Overwrites each stored summary with text rebuilt from the report's counts.
    for (auto& report : reports) report.summary = summaryText(report);
    return reports;
}

/// `text` with every line after its first indented as the first is.
std::string indented(const std::string& indent, const std::string& text) {
    // The indent goes first and after each newline, e.g. "a\nb" with four spaces gives "    a\n
    // b"; a trailing newline leaves a trailing indent.
    std::string result = indent;
    for (char c : text) {
        result += c;
        if (c == '\n') result += indent;
    }
    return result;
}

/// Each failure the run kept, then how many more failed.
void printFailures(const BackupReport& report) {
    for (const auto& error : report.errors) printLine("  " + shown(error));
    // The kept errors can be fewer than the failures, e.g. 12 failed with 10 kept prints the 10
    // and then "另有 2 项"; when none were dropped, nothing more is printed.
    if (report.filesFailed > static_cast<int64_t>(report.errors.size()))
        printLine(L("  … 另有 %@ 项", report.filesFailed - static_cast<int64_t>(report.errors.size())));
}

void printReport(const BackupReport& report) {
    printPlace(report.source, report.destinationName, report.target);
    printLine(report.summary);
    printFailures(report);
}

/// An offload's outcome after its place: the summary of its whole backup
/// and each file that failed with why, as `backup` says them, then what
/// became of the local files.
void printOffloadOutcome(const OffloadReport& report) {
    const std::string& summary = report.backup.summary;
    // Stopped after its backup, whose summary is of a complete run.
    printLine(report.outcome == OffloadOutcome::stopped ? summary + L("(已取消)") : summary);
    printFailures(report.backup);
    printLine(report.localFiles);
}

int runBackup(const Arguments& arguments) {
    auto destinationQuery = arguments.value("--to");
    // Exactly one path and a --to value are required; anything else prints usage and returns
    // usageError.
    if (arguments.positionals.size() != 1 || !destinationQuery) {
        printUsage(L("用法: ostrevane backup <路径> --to <目的地> [--dry-run]"));
        return usageError;
    }
    BackupDestination destination = DestinationGuard::resolve(*destinationQuery);
    std::vector<std::string> excludes = BackupOptions::defaultExcludes;
    // Each --exclude adds to the default excludes; none replaces them.
    for (const auto& name : arguments.values("--exclude")) excludes.push_back(name);
    BackupOptions options(arguments.has("--dry-run"), excludes);

    const auto cancel = std::make_shared<CancelToken>();
    BackupReport report = [&] {
        // The Catch lives only inside this lambda, so stop signals cancel the token during the
        // engine run and stop being caught once the report returns.
        const StopSignals::Catch stop(cancel);
        return BackupEngine::run(arguments.positionals[0], destination, options, cancel, progressFor(arguments));
    }();
    endProgress();
    reportKeptHistory(report);
    if (arguments.json)
        printJSON(report);
    else
        printReport(report);
    // Any status other than ok, including a dry run that reported a problem, exits with failure.
    return report.status == BackupStatus::ok ? success : failure;
}

int runOffload(const Arguments& arguments) {
    auto destinationQuery = arguments.value("--to");
    if (arguments.positionals.size() != 1 || !destinationQuery) {
        printUsage(L("用法: ostrevane offload <路径> --to <目的地> [--execute]"));
        return usageError;
    }
    BackupDestination destination = DestinationGuard::resolve(*destinationQuery);
    // An offload is a dry run unless --execute is given.
    const bool dryRun = !arguments.has("--execute");
    const auto cancel = std::make_shared<CancelToken>();
    OffloadReport report = [&] {
        const StopSignals::Catch stop(cancel);
        return BackupEngine::offload(arguments.positionals[0], destination, dryRun, cancel, progressFor(arguments));
    }();
    endProgress();
    reportKeptHistory(report.backup);
    if (arguments.json) {
        printJSON(report);
    } else {
        printPlace(report.backup.source, report.backup.destinationName, report.backup.target);
        if (dryRun) {
            printLine(report.message);
            printLine(L("\n这是试运行。确认后加 --execute 执行。"));
        } else {
            printOffloadOutcome(report);
        }
    }
    // A dry run exits with success whatever it found; an executed offload succeeds only when the
    // source was both trashed and verified.
    return dryRun || (report.sourceTrashed && report.verified) ? success : failure;
}

int runEvict(const Arguments& arguments) {
    if (arguments.positionals.size() != 1) {
        printUsage(L("用法: ostrevane evict <路径>"));
        return usageError;
    }
    // Exits with success whenever evict returns; the message carries the outcome.
    EvictReport report = BackupEngine::evict(arguments.positionals[0]);
    if (arguments.json)
        printJSON(report);
    else
        printLine(shown(report.message));
    return success;
}

int runHistory(const Arguments& arguments) {
    // -n defaults to 10 and is raised to at least 1, so -n 0 or -n -3 lists one report.
    int64_t limit = std::max<int64_t>(1, arguments.integer("-n").value_or(10));
    BackupHistory::Reading history = BackupHistory::read();
    // A file that cannot be read holds no reports; standard error says why
    // the list is empty.
    if (history.unreadable) printNotice(BackupHistory::unreadableNotice());
    std::vector<BackupReport> reports = inReadingLanguage(std::move(history.reports));
    // Keeps the first `limit` reports in the order the history read them.
    if (reports.size() > static_cast<uint64_t>(limit)) reports.resize(static_cast<size_t>(limit));
    if (arguments.json) {
        printJSON(json(reports));
        return success;
    }
    if (reports.empty()) {
        printLine(L("还没有备份记录。"));
        return success;
    }
    // Read once, so every "ago" is measured from the same instant.
    const Date now = std::chrono::system_clock::now();
    for (const auto& report : reports) {
        printLine(Fmt::ago(report.finishedAt, now) + "  " + BackupStatuses::rawValue(report.status) + "  " +
                  shownPath(report.source) + " → " + shownName(report.destinationName));
        printLine(indented("    ", report.summary));
    }
    return success;
}

RegisterCommand backupCommand({"backup", {"--to", "--exclude"}, runBackup, {"--dry-run"}});
RegisterCommand offloadCommand({"offload", {"--to"}, runOffload, {"--execute"}});
RegisterCommand evictCommand({"evict", {}, runEvict});
// Designated fields let history set maxPositionals to 0, so any path given to it is rejected.
RegisterCommand historyCommand({.name = "history", .valueOptions = {"-n"}, .run = runHistory, .maxPositionals = 0});

}  // namespace

int runPlansCommand(const Arguments& arguments) {
    std::optional<std::string> id;
    // "plans run" has no usage line of its own; the help shows its form.
    if (arguments.positionals.size() > 2) unexpectedArgument(arguments.positionals[2]);
    if (arguments.positionals.size() == 2) id = arguments.positionals[1];
    const bool dryRun = arguments.has("--dry-run");

    // A scheduled run must not pass for done when it could not even read the plans.
    const bool unreadable = reportUnreadableConfiguration();
    std::vector<BackupPlan> plans = ConfigStore::load().plans;
    // Plan ids match case-insensitively; only matching plans remain.
    if (id) std::erase_if(plans, [&](const BackupPlan& plan) { return !Text::equalIgnoringCase(plan.id, *id); });
    if (plans.empty()) {
        if (id) {
            printError(L("没有 id 为 %@ 的备份计划。运行 ostrevane plans 查看。", *id));
            return failure;
        }
        if (arguments.json)
            printJSON(json::array());
        else
            printLine(L("没有可运行的备份计划。"));
        // With no id and no plans, the exit is a failure only when the configuration could not be
        // read.
        return unreadable ? failure : success;
    }

    std::vector<PlanRun> runs;
    bool allSucceeded = true;
    // Once stopped, the plan under way ends cancelled and no other starts.
    const auto cancel = std::make_shared<CancelToken>();
    // Held in an optional so it can be reset after the loop, ending the catch before results are
    // printed.
    std::optional<StopSignals::Catch> stop(std::in_place, cancel);
    for (const auto& plan : plans) {
        // Cancellation is checked only between plans, and never before the first, so one plan
        // always starts; a plan under way sees the token itself.
        if (!runs.empty() && isCancelled(cancel)) break;
        Service::PlanRun run = Service::runPlan(plan, dryRun, cancel, progressFor(arguments));
        endProgress();
        if (run.report) reportKeptHistory(*run.report);
        // A plan that produced no report counts as a failure.
        allSucceeded = allSucceeded && run.report && run.report->status == BackupStatus::ok;
        if (!arguments.json) {
            if (run.report) {
                printReport(*run.report);
            } else {
                // Without a report there is no target to show: the expanded source and the error
                // are printed instead.
                printLine(L("  来源   %@", shownPath(Paths::expand(plan.source))));
                printError(run.error.value_or(""));
            }
            if (plans.size() > 1) printLine("");
        }
        runs.push_back(std::move(run));
    }
    stop.reset();
    if (arguments.json) {
        // With an id, the first plan always runs, so runs is never empty here; only its first run
        // is written.
        if (id)
            printJSON(runs.front());
        else
            printJSON(json(runs));
    }
    return allSucceeded ? success : failure;
}

}  // namespace cli
