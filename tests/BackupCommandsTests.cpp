// `backup`, `offload`, `evict`, `history` and `plans run` of the built tool,
// run on a temporary home.
#include <signal.h>
#include <sys/resource.h>

#include <cstring>
#include <sstream>

#include "Support.hpp"
#include "TestSupport.hpp"
#include "backup/Backup.hpp"
#include "platform/Trash.hpp"

using namespace testing_support;

namespace {

class BackupCommandsTest : public HomeTest {
protected:
    fs::path source = home.path("Projects/app");
    fs::path drive = home.scratch() / "drive";

    void SetUp() override {
        // A silent rclone stand-in keeps discovery quick and away from any
        // real rclone configuration.
        fs::path bin = home.scratch() / "bin";
        writeText(bin / "rclone", "#!/bin/sh\nexit 0\n");
        fs::permissions(bin / "rclone", fs::perms::owner_all);
        // Putting the scratch bin folder first on PATH means its `rclone` script is found before
        // any other. The ScopedEnv is a member so the change lasts for the whole test.
        path = std::make_unique<ScopedEnv>("PATH", bin.string() + ":" + std::getenv("PATH"));
        fs::create_directories(drive);
        writeFile(source / "a.txt", 1000);
        writeFile(source / "lib/b.txt", 2000);
        writeFile(source / "node_modules/c.js", 10);
    }
    // This is where the copies of `source` land under the drive, by the engine's own mapping, so
    // expectations follow it rather than a hard-coded layout.
    fs::path target() const { return drive / BackupEngine::relativeTarget(source.string()); }
    // The config is read fresh on each call, so a test sees what the last command wrote.
    json config() const { return json::parse(readText(home.path(".config/Ostrevane/config.json"))); }

    std::unique_ptr<ScopedEnv> path;
};

// A usage error exits with status 2, prints nothing on standard output, and prints only the usage
// line on standard error.
void expectUsage(const CLIResult& result, const std::string& usage) {
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, usage + "\n");
}

/// Files written larger than `bytes` fail with EFBIG for the life of the
/// object, in this process and the programs it starts: a full disk as far as
/// the tool can tell, which root cannot get from permissions.
class ScopedFileSizeLimit {
public:
    // The old limit and SIGXFSZ handler are kept for the destructor. Ignoring SIGXFSZ makes a
    // write past the limit fail with EFBIG instead of killing the process. Only the soft limit is
    // lowered, so it can be raised back.
    explicit ScopedFileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &previous);
        previousSignal = ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = previous;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Restores the limit first, then the signal handler, so no write between the two can raise
    // SIGXFSZ with it unignored.
    ~ScopedFileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous);
        ::signal(SIGXFSZ, previousSignal);
    }
    // Copying is deleted so that exactly one object restores the limit and handler.
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
    struct rlimit previous {};
    void (*previousSignal)(int) = SIG_DFL;
};

// A nonzero exit is reported along with its stderr, but the JSON on stdout is still parsed.
json parsed(const CLIResult& result) {
    EXPECT_EQ(result.status, 0) << result.err;
    return JSONOut::parse(result.out);
}

}  // namespace

TEST_F(BackupCommandsTest, UsageLines) {
    // A missing path or a missing --to gives the same usage line.
    const std::string backup = "Usage: ostrevane backup <path> --to <destination> [--dry-run]";
    expectUsage(runCLI({"backup"}), backup);
    expectUsage(runCLI({"backup", source.string()}), backup);
    expectUsage(runCLI({"backup", "--to", drive.string()}), backup);
    expectUsage(runCLI({"offload", source.string()}), "Usage: ostrevane offload <path> --to <destination> [--execute]");
    expectUsage(runCLI({"evict"}), "Usage: ostrevane evict <path>");
}

TEST_F(BackupCommandsTest, BackupPrintsWhereItWentAndTheSummary) {
    // The tilde path is passed unexpanded, so the tool must expand it and print it back
    // abbreviated. With lib excluded and node_modules left out, only a.txt is copied.
    auto result = runCLI({"backup", "~/Projects/app", "--to", drive.string(), "--exclude", "lib"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "") << "no progress lines off a terminal";
    EXPECT_EQ(result.out, "  Source       ~/Projects/app\n  Destination  drive → " + target().string() +
                              "\nCopied 1 file (1 KB); 0 already up to date.\n");
    EXPECT_TRUE(fs::exists(target() / "a.txt"));
    EXPECT_FALSE(fs::exists(target() / "lib"));
    EXPECT_FALSE(fs::exists(target() / "node_modules"));

    // The second run drops --exclude: lib/b.txt is copied (1) and a.txt is already up to date (1).
    json report = parsed(runCLI({"backup", source.string(), "--to", drive.string(), "--json"}));
    EXPECT_EQ(report["filesCopied"], 1);
    EXPECT_EQ(report["filesSkipped"], 1);
    EXPECT_EQ(report.get<BackupReport>().target, target().string());
}

TEST_F(BackupCommandsTest, DryRunAndFailures) {
    // The dry run counts a.txt and lib/b.txt, yet creates no backup folder on the drive and
    // records nothing in the history.
    json dry = parsed(runCLI({"backup", source.string(), "--to", drive.string(), "--dry-run", "--json"}));
    EXPECT_EQ(dry["dryRun"], true);
    EXPECT_EQ(dry["filesCopied"], 2);
    EXPECT_FALSE(fs::exists(drive / "Ostrevane Backups"));
    EXPECT_EQ(runCLI({"history"}).out, "No backups yet.\n");

    auto missing = runCLI({"backup", "~/nothing", "--to", drive.string()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "Error: The path to back up doesn’t exist: " + home.home() + "/nothing\n");

    auto unknown = runCLI({"backup", source.string(), "--to", "nowhere"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_TRUE(unknown.err.starts_with("Error: No backup destination “nowhere”.")) << unknown.err;

    // An entry that fails makes the run, and the tool, fail.
    fs::create_directories(target());
    // With a regular file named lib at the target, lib/b.txt fails with "Not a directory". That
    // one failure makes the exit status 1 even though a.txt was copied.
    writeFile(target() / "lib", 5);  // a file where a folder belongs
    auto partial = runCLI({"backup", source.string(), "--to", drive.string()});
    EXPECT_EQ(partial.status, 1);
    EXPECT_NE(partial.out.find("1 failed."), std::string::npos) << partial.out;
    EXPECT_NE(partial.out.find("  ~/Projects/app/lib/b.txt: Not a directory\n"), std::string::npos) << partial.out;
}

TEST_F(BackupCommandsTest, OffloadIsADryRunUntilExecute) {
    // Without --execute, an offload only reports what it would do: the source stays and the drive
    // gets no backup folder.
    auto dry = runCLI({"offload", source.string(), "--to", drive.string()});
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_TRUE(dry.out.ends_with(" to the Trash.\n\nThis was a dry run. Add --execute to do it for real.\n"))
        << dry.out;
    EXPECT_TRUE(fs::exists(source));
    EXPECT_FALSE(fs::exists(drive / "Ostrevane Backups"));

    // Offloading the home folder itself is refused with an error.
    auto refused = runCLI({"offload", "~", "--to", drive.string(), "--execute"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.err.starts_with("Error: Can’t archive " + home.home() + ": ")) << refused.err;

    // With --execute, the check passes and the source is trashed. The 10-byte node_modules file
    // arrives too.
    json report = parsed(runCLI({"offload", source.string(), "--to", drive.string(), "--execute", "--json"}));
    EXPECT_EQ(report["sourceTrashed"], true);
    EXPECT_EQ(report["verified"], true);
    EXPECT_FALSE(fs::exists(source));
    EXPECT_EQ(fs::file_size(target() / "node_modules/c.js"), 10u);
}

// An offload that fell short says the backup's summary once, line by line,
// and the history indents every line of it.
TEST_F(BackupCommandsTest, AnOffloadThatFellShortSaysEachLineOfItsSummaryOnce) {
    const fs::path file = home.path("Documents/report.txt");
    writeText(file, "v1");
    ASSERT_EQ(runCLI({"offload", file.string(), "--to", drive.string(), "--execute"}).status, 0);
    // Emptying the Trash and writing a new file at the archived path makes the second offload meet
    // the first one's archive at the destination.
    fs::remove_all(Trash::filesFolder());
    writeText(file, "an unrelated file at the archived path");

    auto offload = runCLI({"offload", file.string(), "--to", drive.string(), "--execute"});
    EXPECT_EQ(offload.status, 1);
    const std::string conflict =
        "Conflict: ~/Documents/report.txt wasn’t copied; its place at the destination "
        "holds an offloaded file’s archive, which was kept.\n";
    EXPECT_TRUE(
        offload.out.ends_with("\n" + conflict + "The backup didn’t fully succeed; local files were left alone.\n"))
        << offload.out;
    // find equals rfind only when the conflict line occurs exactly once. The next check rules out
    // a literal backslash-n left in the text.
    EXPECT_EQ(offload.out.find(conflict), offload.out.rfind(conflict)) << offload.out;
    EXPECT_EQ(offload.out.find("\\n"), std::string::npos) << offload.out;
    // In the history, the conflict line follows the summary's first line, indented by four spaces.
    EXPECT_NE(runCLI({"history", "-n", "1"}).out.find(" already up to date.\n    " + conflict), std::string::npos);
}

// A destination that takes no more: the plain output names why each file
// failed, as `backup` does, the first twenty and then how many more.
TEST_F(BackupCommandsTest, AnOffloadToAFullDestinationSaysWhyEachFileFailed) {
    // 21 files of 300 bytes, plus a.txt and lib/b.txt, all exceed the 200-byte limit: 23 failures.
    // The 10-byte c.js fits. Twenty are named, then "… and 3 more".
    for (int index = 0; index < 21; ++index) writeFile(source / ("f" + std::to_string(index)), 300);
    CLIResult offload;
    {
        // The limit applies to this test process as well, so the block lifts it before any
        // assertions run.
        ScopedFileSizeLimit full(200);
        offload = runCLI({"offload", source.string(), "--to", drive.string(), "--execute"});
    }
    EXPECT_EQ(offload.status, 1);
    size_t named = 0;
    std::istringstream lines(offload.out);
    for (std::string line; std::getline(lines, line);)
        named += line.starts_with("  ~/Projects/app/") && line.ends_with(std::string(": ") + std::strerror(EFBIG));
    EXPECT_EQ(named, 20u) << offload.out;
    EXPECT_NE(offload.out.find(" 23 failed.\n"), std::string::npos) << offload.out;
    EXPECT_TRUE(
        offload.out.ends_with("\n  … and 3 more\nThe backup didn’t fully succeed; local files were left alone.\n"))
        << offload.out;
    EXPECT_TRUE(fs::exists(source / "a.txt"));
}

TEST_F(BackupCommandsTest, EvictReportsWhatItReleased) {
    // Evict checks that the path exists before anything else.
    auto missing = runCLI({"evict", "~/nothing"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "Error: Path doesn’t exist: " + home.home() + "/nothing\n");

    auto result = runCLI({"evict", source.string()});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out,
              "No cloud drive on this computer keeps files online-only, so there are no local copies to release.\n");
    json report = parsed(runCLI({"evict", source.string(), "--json"}));
    // Even when there is nothing to release, the JSON names the path and reports 3 failed.
    EXPECT_EQ(report["failed"], 3);
    EXPECT_EQ(report["path"], source.string());
}

TEST_F(BackupCommandsTest, HistoryNewestFirstWithALimit) {
    ASSERT_EQ(runCLI({"backup", source.string(), "--to", drive.string()}).status, 0);
    writeFile(source / "new.txt", 5);
    // The second run copies only new.txt (5 bytes), with the earlier two files already up to date.
    // Newest first, so all[0] is this run.
    ASSERT_EQ(runCLI({"backup", source.string(), "--to", drive.string()}).status, 0);

    json all = parsed(runCLI({"history", "--json"}));
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0]["filesCopied"], 1);
    EXPECT_EQ(all[1]["filesCopied"], 2);
    json one = parsed(runCLI({"history", "-n", "1", "--json"}));
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0]["id"], all[0]["id"]);

    auto text = runCLI({"history", "-n", "1"});
    EXPECT_EQ(text.status, 0);
    EXPECT_NE(text.out.find("  ok  ~/Projects/app → drive\n    Copied 1 file (5 bytes); 2 already up to date.\n"),
              std::string::npos)
        << text.out;
}

TEST_F(BackupCommandsTest, HistoryReadsInTheReadersLanguageAndSaysWhenItIsUnreadable) {
    ASSERT_EQ(runCLI({"backup", source.string(), "--to", drive.string()}).status, 0);
    {
        // The summary was recorded in English but is shown in the reader's language, in both text
        // and JSON.
        ScopedEnv chinese("OSTREVANE_LANG", "zh");
        EXPECT_NE(runCLI({"history"}).out.find("    已复制 2 个文件(3 KB),0 个已是最新。\n"), std::string::npos);
        json listed = json::parse(runCLI({"history", "--json"}).out);
        EXPECT_EQ(listed[0]["summary"], "已复制 2 个文件(3 KB),0 个已是最新。");
    }

    // Truncated JSON makes the history unreadable. The history commands still exit 0, warn on
    // stderr, and list nothing.
    writeText(BackupHistory::filePath(), "[{\"id\": ");
    const std::string ignored = "The backup history file " + Paths::abbreviate(BackupHistory::filePath().string()) +
                                " couldn’t be read and was ignored.\n";
    for (const auto& arguments : {std::vector<std::string>{"history"}, {"history", "--json"}}) {
        auto unreadable = runCLI(arguments);
        EXPECT_EQ(unreadable.status, 0) << "a file that cannot be read holds no reports";
        EXPECT_EQ(unreadable.err, ignored);
        EXPECT_EQ(unreadable.out, arguments.size() == 1 ? "No backups yet.\n" : "[]\n");
    }
    {
        ScopedEnv chinese("OSTREVANE_LANG", "zh");
        EXPECT_EQ(runCLI({"history"}).out, "还没有备份记录。\n");
    }
    // The next backup keeps the unreadable contents in a file under the home folder, reports that
    // in historyNotice, and leaves a history that reads again.
    auto next = runCLI({"backup", source.string(), "--to", drive.string(), "--json"});
    EXPECT_EQ(next.status, 0);
    EXPECT_TRUE(next.err.starts_with("The backup history file couldn’t be read; its contents were kept in ~/"))
        << next.err;
    EXPECT_TRUE(json::parse(next.out).contains("historyNotice"));
    EXPECT_EQ(runCLI({"history"}).status, 0);
}

TEST_F(BackupCommandsTest, PlansRunOneOrAllAndRecordTheOutcome) {
    EXPECT_EQ(runCLI({"plans", "run"}).out, "No backup plans to run.\n");

    ASSERT_EQ(runCLI({"plans", "add", source.string(), "--to", drive.string()}).status, 0);
    // The second plan points at a path that doesn't exist, so runs report it as an error instead
    // of a report.
    ASSERT_EQ(runCLI({"plans", "add", "~/gone", "--to", drive.string()}).status, 0);
    json plans = config()["plans"];
    ASSERT_EQ(plans.size(), 2u);
    const std::string first = plans[0]["id"], second = plans[1]["id"];

    json dry = json::parse(runCLI({"plans", "run", "--dry-run", "--json"}).out);
    ASSERT_EQ(dry.size(), 2u);
    EXPECT_EQ(dry[0]["report"]["dryRun"], true);
    EXPECT_EQ(dry[1]["error"], "The path to back up doesn’t exist: " + home.home() + "/gone");
    EXPECT_FALSE(dry[1].contains("report"));
    EXPECT_FALSE(config()["plans"][0].contains("lastRun")) << "a dry run never touches the plans";
    EXPECT_FALSE(fs::exists(drive / "Ostrevane Backups"));

    json one = parsed(runCLI({"plans", "run", first, "--json"}));
    EXPECT_EQ(one["plan"]["id"], first);
    EXPECT_EQ(one["report"]["status"], "ok");
    json stored = config()["plans"][0];
    EXPECT_EQ(stored["lastStatus"], "ok");
    EXPECT_EQ(stored["lastSummary"], one["report"]["summary"]);
    // Running a plan by id stores its status, its summary and the report's finish time as lastRun.
    EXPECT_EQ(stored["lastRun"], one["report"]["finishedAt"]);
    EXPECT_TRUE(fs::exists(target() / "lib/b.txt"));

    // A failing plan exits 1 and is still recorded, with the error as its summary.
    auto failing = runCLI({"plans", "run", second});
    EXPECT_EQ(failing.status, 1);
    EXPECT_EQ(config()["plans"][1]["lastStatus"], "failed");
    EXPECT_EQ(config()["plans"][1]["lastSummary"], "The path to back up doesn’t exist: " + home.home() + "/gone");

    auto unknown = runCLI({"plans", "run", "ffffffff"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.err, "Error: No backup plan with id ffffffff. Run ostrevane plans to see them.\n");
}

TEST_F(BackupCommandsTest, NulBytesInStoredPathsAreRefused) {
    using namespace std::string_literals;
    // A NUL byte sits inside both a custom destination's path and a plan's source. Each is
    // refused, and the drive stays empty.
    json stored = {
        {"customDestinations", {{{"name", "nul"}, {"path", drive.string() + "\0x"s}}}},
        {"plans", {{{"id", "0000000a"}, {"source", "~/Projects/app\0x"s}, {"destinationId", drive.string()}}}}};
    writeText(home.path(".config/Ostrevane/config.json"), stored.dump());

    auto plan = runCLI({"plans", "run", "0000000a"});
    EXPECT_EQ(plan.status, 1);
    EXPECT_NE(plan.err.find("Error: The path contains a NUL byte\n"), std::string::npos) << plan.err;
    auto backup = runCLI({"backup", "~/Projects/app", "--to", "folder:nul"});
    EXPECT_EQ(backup.status, 1);
    EXPECT_NE(backup.err.find("The path contains a NUL byte"), std::string::npos) << backup.err;
    EXPECT_TRUE(fs::is_empty(drive));
}

// The copy succeeds but its report cannot be written to the history (the disk
// under the support folder is full): the run says so, in its report and on
// standard error, rather than pass for a run the history will show.
TEST_F(BackupCommandsTest, ABackupWhoseHistoryCannotBeWrittenSaysSo) {
    const fs::path notes = home.path("Notes");
    writeFile(notes / "a.txt", 10);
    const std::string failure = BackupHistory::filePath().string() + ": " + std::strerror(EFBIG);
    const std::string notice = "This backup wasn’t recorded in the backup history: " + failure + ".";
    CLIResult asJSON, asText;
    {
        // A 200-byte limit lets the 10-byte copy through but makes writing the history fail with
        // EFBIG. The run stays "ok" and exits 0, but says so on stderr and in historyNotice.
        ScopedFileSizeLimit full(200);
        asJSON = runCLI({"backup", notes.string(), "--to", drive.string(), "--json"});
        asText = runCLI({"backup", notes.string(), "--to", drive.string()});
    }
    const auto report = parsed(asJSON);
    EXPECT_EQ(report["status"], "ok");
    EXPECT_EQ(report.value("historyNotice", ""), notice);
    EXPECT_EQ(asJSON.err, notice + "\n");
    EXPECT_EQ(asText.status, 0);
    EXPECT_EQ(asText.err, notice + "\n");
    // writeFile fills with 'x', so ten of them show the copy arrived whole even though the history
    // stayed empty.
    EXPECT_EQ(readText(drive / BackupEngine::relativeTarget(notes.string()) / "a.txt"), std::string(10, 'x'));
    EXPECT_TRUE(BackupHistory::load().empty());
}

// A drive mounted under a name in a legacy code page: the run is reported and
// recorded like any other, under the name it has on disk.
TEST_F(BackupCommandsTest, ADestinationNamedInNoUTF8IsReportedAndRecorded) {
    // The byte \xfc on its own is not valid UTF-8. The report's name and the history's id must
    // match the raw on-disk bytes, with nothing printed on stderr.
    const fs::path legacy = home.scratch() / "M\xfcll";
    fs::create_directories(legacy);
    auto result = runCLI({"backup", source.string(), "--to", legacy.string(), "--json"});
    const json report = parsed(result);
    EXPECT_EQ(report.value("destinationId", ""), legacy.string());
    EXPECT_EQ(report.value("destinationName", ""), "M\xfcll");
    EXPECT_EQ(result.err, "");
    const auto history = BackupHistory::load();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].destinationId, legacy.string());
}
