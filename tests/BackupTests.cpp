// The backup engine: records and history, layout, the checks before a run,
// the local copy (incremental, never losing a file at the destination) and
// the rclone copy, both with a stand-in program and with the real one.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <sstream>
#include <thread>

#include "TestSupport.hpp"
#include "backup/Backup.hpp"
#include "backup/BackupManifest.hpp"
#include "config/Rclone.hpp"
#include "platform/FileSystem.hpp"
#include "platform/Host.hpp"
#include "platform/Mounts.hpp"

using namespace testing_support;

namespace {

// Builds a destination marked available with the id "folder:" plus its name, so
// folderDestination("/media/u/Drive") gives id "folder:Backups", name "Backups" and that path.
// Nothing on disk is created or checked here; tests that need the folder make it themselves.
BackupDestination folderDestination(const fs::path& path, const std::string& name = "Backups") {
    BackupDestination destination;
    destination.id = "folder:" + name;
    destination.kind = DestinationKind::folder;
    destination.name = name;
    destination.path = path.string();
    destination.available = true;
    return destination;
}

// The id drops the remote's last character, so "cloud:" gives id "rclone:cloud" and name "rclone ·
// cloud:". The remote is expected to end in its colon, as every caller here passes it.
BackupDestination rcloneDestination(const std::string& remote) {
    BackupDestination destination;
    destination.id = "rclone:" + remote.substr(0, remote.size() - 1);
    destination.kind = DestinationKind::rclone;
    destination.name = "rclone · " + remote;
    destination.rcloneRemote = remote;
    destination.available = true;
    return destination;
}

// Fills every key that the JSON form of a report requires, with status ok and the counts at their
// defaults. Round-trip, history and summary tests start from it and change only the id or the
// field under test.
BackupReport sampleReport(const std::string& id) {
    BackupReport report;
    report.id = id;
    report.source = "/home/a/src";
    report.destinationId = "folder:X";
    report.destinationName = "X";
    report.target = "/mnt/x/Ostrevane Backups/box/src";
    report.startedAt = *ISODate::parse("2026-03-01T10:00:00Z");
    report.finishedAt = *ISODate::parse("2026-03-01T10:05:00Z");
    report.status = BackupStatus::ok;
    report.copied = "0 KB";
    report.summary = "done";
    return report;
}

// lstat reads a link's own time rather than its target's. A failed lstat is not reported: the
// zeroed struct gives a time of 0 seconds and 0 nanoseconds.
struct timespec modificationTime(const fs::path& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mtim;
}

// Access and modification time are both set to the same value, and AT_SYMLINK_NOFOLLOW changes a
// link itself. A failing ASSERT_EQ here returns only from this helper, so the calling test carries
// on.
void setModificationTime(const fs::path& path, time_t seconds, long nanoseconds) {
    struct timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// Every test gets a fresh home, a source at ~/Projects/app and a destination folder in scratch.
// Hooks set through fileSystem, rclone or faults stay set for every run in the test body.
class BackupTest : public HomeTest {
protected:
    fs::path source = home.path("Projects/app");
    fs::path destinationFolder = home.scratch() / "drive";
    BackupDestination destination = folderDestination(destinationFolder);
    ScopedHooks<FileSystem::Hooks> fileSystem;
    ScopedHooks<Rclone::Hooks> rclone;
    ScopedHooks<Backup::Hooks> faults;

    // The destination folder exists before the first run. Tests of an unavailable destination
    // remove it themselves.
    void SetUp() override { fs::create_directories(destinationFolder); }
    // Where a folder source lands: the destination folder joined with relativeTarget of the
    // source, in the layout that LayoutForTheHomeFolderAPathInsideItAndOneOutside checks.
    fs::path target() const { return destinationFolder / BackupEngine::relativeTarget(source.string()); }
    /// Without the last run's manifest only sizes and times decide, as for
    /// a backup made by an older version: setting a time also sets the
    /// change time, which the manifest would catch first.
    void forgetLastRun() const { fs::remove_all(BackupManifest::filePath(target().string()).parent_path()); }
};

}  // namespace

// Records and history

TEST(BackupRecords, ProgressFractionAndDefaultOptions) {
    // fraction() is bytesDone over bytesTotal: 5 of 10 gives 0.5.
    BackupProgress progress;
    progress.bytesDone = 5, progress.bytesTotal = 10;
    EXPECT_DOUBLE_EQ(progress.fraction(), 0.5);
    // A total of zero or below gives 0 instead of a division. A done count past its total, such as
    // 12 of 10, is capped at 1.
    progress.bytesTotal = 0;
    EXPECT_DOUBLE_EQ(progress.fraction(), 0);
    progress.bytesTotal = -3;
    EXPECT_DOUBLE_EQ(progress.fraction(), 0);
    progress.bytesDone = 12, progress.bytesTotal = 10;
    EXPECT_DOUBLE_EQ(progress.fraction(), 1);

    // By default a run really copies, and it leaves out the listed build and system folders
    // wherever they appear. An offload leaves out only .DS_Store and .localized.
    BackupOptions options;
    EXPECT_FALSE(options.dryRun);
    EXPECT_EQ(options.excludes, (std::vector<std::string>{".DS_Store", ".localized", ".Trash", "node_modules",
                                                          "DerivedData", ".build", "__pycache__"}));
    EXPECT_EQ(BackupOptions::offloadExcludes, (std::vector<std::string>{".DS_Store", ".localized"}));
}

// items() yields the keys in sorted order, so comparing them with a sorted list checks at once
// that no key is missing and none is extra. The offload record holds the whole backup report under
// "backup".
TEST(BackupRecords, ReportJSONWritesEveryKeyAndRequiresEveryKey) {
    json document = sampleReport("0badf00d");
    // What an offload keeps in memory alone (its outcome, the words for its local files) stays out.
    OffloadReport offload{sampleReport("x"), true, true, false, 5, "m", OffloadOutcome::trashed, "m"};
    const std::vector<std::pair<json, std::vector<std::string>>> records = {
        {document,
         {"bytesCopied", "copied", "destinationId", "destinationName", "dryRun", "errors", "filesCopied", "filesFailed",
          "filesSkipped", "filesTotal", "finishedAt", "id", "source", "startedAt", "status", "summary", "target"}},
        {offload, {"backup", "bytes", "dryRun", "message", "sourceTrashed", "verified"}},
    };
    for (const auto& [record, expected] : records) {
        std::vector<std::string> keys;
        for (auto& [key, value] : record.items()) keys.push_back(key);
        EXPECT_EQ(keys, expected);
    }
    EXPECT_TRUE(document["errors"].is_array());
    EXPECT_EQ(document["startedAt"], "2026-03-01T10:00:00Z");

    // The round trip must restore finishedAt exactly as sampleReport set it.
    auto back = document.get<BackupReport>();
    EXPECT_EQ(back.finishedAt, sampleReport("x").finishedAt);
    // With one required key gone, reading the record must throw instead of filling in a default.
    document.erase("summary");
    EXPECT_ANY_THROW(document.get<BackupReport>());
    // The history is a file the system wrote: a count that is not whole
    // refuses the record instead of being cut to 2.
    json fractional = sampleReport("x");
    fractional["filesCopied"] = 2.5;
    EXPECT_ANY_THROW(fractional.get<BackupReport>());
}

// Agents' scripts and older histories read these words: each status keeps its
// word both ways, and a word that is none of them refuses the record.
TEST(BackupRecords, StatusesAreWrittenAndReadAsTheirWords) {
    // Each status must become exactly its word, and that word must read back as the same status.
    const std::pair<BackupStatus, std::string> words[] = {
        {BackupStatus::ok, "ok"},
        {BackupStatus::completedWithErrors, "completed_with_errors"},
        {BackupStatus::cancelled, "cancelled"},
    };
    for (const auto& [status, word] : words) {
        BackupReport report = sampleReport("x");
        report.status = status;
        json document = report;
        EXPECT_EQ(document["status"], word);
        EXPECT_EQ(document.get<BackupReport>().status, status) << word;
    }
    // "failed" is not one of the three words, so reading the record throws.
    json unknown = sampleReport("x");
    unknown["status"] = "failed";
    EXPECT_ANY_THROW(unknown.get<BackupReport>());
}

// Without a history file, load gives an empty list. One append then makes a list of one.
TEST_F(BackupTest, HistoryStartsEmptyKeepsTheNewest200AndSetsABrokenFileAside) {
    EXPECT_TRUE(BackupHistory::load().empty());
    BackupHistory::append(sampleReport("00000000"));
    ASSERT_EQ(BackupHistory::load().size(), 1u);

    // Two hundred older reports are written straight to the file, bypassing append, so the history
    // starts exactly full.
    std::vector<BackupReport> full;
    for (int i = 0; i < 200; ++i) full.push_back(sampleReport("old" + std::to_string(i)));
    Files::writeAtomically(BackupHistory::filePath(), JSONOut::encode(full));
    // Appending to a full history puts the newest report first and drops the oldest: 200 plus 1
    // makes 201, so "old199" goes and "old198" is last.
    BackupHistory::append(sampleReport("newest00"));
    auto history = BackupHistory::load();
    ASSERT_EQ(history.size(), 200u);
    EXPECT_EQ(history.front().id, "newest00");
    EXPECT_EQ(history[1].id, "old0");
    EXPECT_EQ(history.back().id, "old198");

    // The file is pretty-printed with keys sorted. Re-encoding the parsed text must give the same
    // bytes, and slashes are written unescaped.
    std::string text = readText(BackupHistory::filePath());
    EXPECT_TRUE(text.starts_with("[\n  {\n    \"bytesCopied\": ")) << "pretty, keys sorted";
    EXPECT_EQ(text, JSONOut::encode(json::parse(text))) << "the one pretty form, slashes as they are";
    EXPECT_EQ(text.find("\\/"), std::string::npos);

    // One entry without a key makes the whole file unreadable; it is kept, not overwritten.
    json broken = json::parse(text);
    // One report missing "summary" makes load return nothing, while read() flags the file as
    // unreadable instead of calling it empty.
    broken[3].erase("summary");
    writeText(BackupHistory::filePath(), broken.dump());
    EXPECT_TRUE(BackupHistory::load().empty());
    EXPECT_TRUE(BackupHistory::read().unreadable) << "an unreadable file is not an empty history";
    // Appending after an unreadable file moves that file aside and returns where it went. The new
    // history then holds only the new report.
    auto keptAs = BackupHistory::append(sampleReport("after000")).keptAs;
    ASSERT_TRUE(keptAs);
    EXPECT_FALSE(BackupHistory::read().unreadable);
    ASSERT_EQ(BackupHistory::load().size(), 1u);
    // historyKeptAs is written out as a "historyNotice" naming the abbreviated path. A report
    // without it has no such key at all.
    BackupReport told = sampleReport("x");
    told.historyKeptAs = keptAs->string();
    EXPECT_EQ(json(told)["historyNotice"], "The backup history file couldn’t be read; its contents were kept in " +
                                               Paths::abbreviate(keptAs->string()) + ".");
    EXPECT_FALSE(json(sampleReport("x")).contains("historyNotice"));
    // Exactly one file named backup-history.unreadable-… appears beside the history, holding the
    // broken text byte for byte.
    int keptAside = 0;
    for (const auto& name : entriesOf(BackupHistory::filePath().parent_path()))
        if (name.starts_with("backup-history.unreadable-")) {
            ++keptAside;
            EXPECT_EQ(readText(BackupHistory::filePath().parent_path() / name), broken.dump());
        }
    EXPECT_EQ(keptAside, 1);
}

// Temporaries are named after the writer's process id. Only those whose process no longer runs are
// removed; names without a number are left alone.
TEST_F(BackupTest, AppendingSweepsTemporariesOfKilledWritersOnly) {
    // The child ends at once and is reaped, so its id names a process that has ended.
    pid_t dead = ::fork();
    if (dead == 0) ::_exit(0);
    ::waitpid(dead, nullptr, 0);
    const fs::path folder = BackupHistory::filePath().parent_path();
    // Names take the form backup-history.json.tmp-<pid>-<n>. The stale one carries the reaped
    // child's id, the live one this process's own.
    const std::string stale = "backup-history.json.tmp-" + std::to_string(dead) + "-3";
    const std::string live = "backup-history.json.tmp-" + std::to_string(::getpid()) + "-99";
    for (const auto& name : {stale, live, std::string("backup-history.json.tmp-notapid")})
        writeText(folder / name, "[");
    // Appending is what sweeps the temporaries; the three files all contain an unfinished "[".
    BackupHistory::append(sampleReport("00000001"));
    EXPECT_FALSE(fs::exists(folder / stale));
    EXPECT_TRUE(fs::exists(folder / live)) << "a running writer may still rename its file";
    EXPECT_TRUE(fs::exists(folder / "backup-history.json.tmp-notapid"));
}

// 3 files, 5000 bytes, 2 skipped and 1 failed on a cancelled run. The size is shown as "5 KB",
// counted in thousands.
TEST(BackupRecords, TheSummaryIsRenderedFromTheCountsInTheReadersLanguage) {
    BackupReport report = sampleReport("x");
    report.filesCopied = 3, report.filesSkipped = 2, report.bytesCopied = 5000, report.filesFailed = 1;
    report.status = BackupStatus::cancelled;
    const std::string english = "Copied 3 files (5 KB); 2 already up to date. 1 failed. (cancelled)";
    const std::string chinese = "已复制 3 个文件(5 KB),2 个已是最新。1 个失败。(已取消)";
    struct Case {
        const char* language;
        std::string stored;
        bool dryRun;
        std::string shown;
    };
    // A stored summary in either language is rendered again in the reader's language. An empty one
    // on a dry run gets the dry-run wording. A summary of another form is shown as stored.
    for (const Case& c : {Case{"en", chinese, false, english}, Case{"zh", english, false, chinese},
                          Case{"zh", "", true, "试运行:将复制 3 个文件(5 KB),2 个已是最新。1 个失败。(已取消)"},
                          Case{"zh", "First backup: 3 files", false, "First backup: 3 files"}}) {
        // The reader's language is set for this case alone.
        ScopedHome reader(c.language);
        report.summary = c.stored;
        report.dryRun = c.dryRun;
        EXPECT_EQ(summaryText(report), c.shown) << c.language << " " << c.stored;
    }
}

// Four threads append ten reports each. All 40 must be in the history, none lost when two writers
// meet.
TEST_F(BackupTest, ConcurrentAppendsKeepEveryReport) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 10; ++i) BackupHistory::append(sampleReport(std::to_string(t * 100 + i)));
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(BackupHistory::load().size(), 40u);
}

// Layout and checks

TEST_F(BackupTest, LayoutForTheHomeFolderAPathInsideItAndOneOutside) {
    // The home folder itself lands as "Home", and a folder inside home lands under its path
    // relative to home.
    const std::string computer = Host::computerName();
    const std::string prefix = "Ostrevane Backups/" + computer + "/";
    EXPECT_EQ(BackupEngine::relativeTarget(home.home()), prefix + "Home");
    EXPECT_EQ(BackupEngine::relativeTarget(home.home() + "/Documents"), prefix + "Documents");
    // A path outside home lands under "_root" followed by its whole absolute path.
    EXPECT_EQ(BackupEngine::relativeTarget("/opt/data"), prefix + "_root/opt/data");
    // A folder whose path only begins with the home path's text, such as home plus "-other", is
    // outside home and goes under "_root".
    EXPECT_EQ(BackupEngine::relativeTarget(home.home() + "-other/x"), prefix + "_root" + home.home() + "-other/x");

    // A folder destination joins its path and the layout with a slash. An rclone remote is
    // followed by the layout directly, since "cloud:" already ends the remote's name.
    EXPECT_EQ(BackupEngine::targetDescription("~/Documents", destination),
              destinationFolder.string() + "/" + prefix + "Documents");
    EXPECT_EQ(BackupEngine::targetDescription("~/Documents", rcloneDestination("cloud:")),
              "cloud:" + prefix + "Documents");
}

// A folder given as "/" or with a trailing slash must not produce a doubled slash before the
// layout.
TEST_F(BackupTest, ATargetBelowADriveRootOrATrailingSlashHasOneSlashBetween) {
    const std::string below = "Ostrevane Backups/" + Host::computerName() + "/Documents";
    const struct {
        std::string folder, target;
    } cases[] = {{"/", "/" + below},
                 {"/media/u/Drive/", "/media/u/Drive/" + below},
                 {"/media/u/Drive", "/media/u/Drive/" + below}};
    for (const auto& row : cases)
        EXPECT_EQ(BackupEngine::targetDescription("~/Documents", folderDestination(row.folder)), row.target)
            << row.folder;
}

// messageOf runs a backup and returns the refusal's text, or "(no error)" if the run went ahead.
TEST_F(BackupTest, ChecksRefuseBeforeAnythingIsCopied) {
    auto messageOf = [&](const std::string& from, const BackupDestination& to) -> std::string {
        try {
            BackupEngine::run(from, to);
        } catch (const OstrevaneError& error) {
            return error.message;
        }
        return "(no error)";
    };
    // "~" is expanded, and the refusal names the whole missing path.
    EXPECT_EQ(messageOf("~/missing", destination), "The path to back up doesn’t exist: " + home.home() + "/missing");

    writeFile(source / "a.txt", 10);
    // A destination marked unavailable, whose folder is also gone, is refused by its name.
    BackupDestination away = destination;
    away.available = false;
    fs::remove_all(destinationFolder);
    EXPECT_EQ(messageOf(source.string(), away), "Backup destination “Backups” isn’t available");

    const std::string loop =
        "The backup destination is inside the folder being backed up, which would copy it into itself.";
    // A destination inside the source, or the source itself, would copy its own output. Backing up
    // "/" to any folder is refused the same way.
    EXPECT_EQ(messageOf(source.string(), folderDestination(source / "inner")), loop);
    EXPECT_EQ(messageOf(source.string(), folderDestination(source)), loop);
    EXPECT_EQ(messageOf("/", folderDestination(destinationFolder)), loop);
    // The same folder reached through a link is still inside.
    fs::create_directory_symlink(source, home.scratch() / "alias");
    EXPECT_EQ(messageOf(source.string(), folderDestination(home.scratch() / "alias" / "sub")), loop);

    // Backing up the "Ostrevane Backups" folder, a folder inside it, or a link that leads into it
    // is refused by its own message.
    fs::create_directories(destinationFolder / "Ostrevane Backups" / "x");
    const std::string itself = "Can’t back up the backup folder itself.";
    EXPECT_EQ(messageOf((destinationFolder / "Ostrevane Backups").string(), destination), itself);
    EXPECT_EQ(messageOf((destinationFolder / "Ostrevane Backups" / "x").string(), destination), itself);
    fs::create_directory_symlink(destinationFolder / "Ostrevane Backups" / "x", home.path("linked"));
    EXPECT_EQ(messageOf(home.path("linked").string(), destination), itself);

    // None of the refused runs wrote a history entry.
    EXPECT_TRUE(BackupHistory::load().empty());

    // A sibling whose name merely begins with the source's name is fine.
    fs::create_directories(home.path("Projects/app-backup"));
    // "app-backup" starts with the text "app" but is not inside "app", so this run goes ahead.
    BackupReport report = BackupEngine::run(source.string(), folderDestination(home.path("Projects/app-backup")));
    EXPECT_EQ(report.status, BackupStatus::ok);
}

// Each case stages one bind mount in the mount table: the folder "bound" appears again at "alias".
// The checks must then see the alias as that folder, both as a destination and as a source.
TEST_F(BackupTest, AFolderBoundElsewhereIsKnownForTheFolderItMounts) {
    // Bind mounts staged in the mount table: each folder "bound" at "at".
    const fs::path inner = source / "inner", sibling = home.path("Projects/other");
    const fs::path archived = destinationFolder / "Ostrevane Backups/x", alias = home.scratch() / "alias";
    for (const auto& folder : {inner, sibling, archived}) fs::create_directories(folder);
    struct Case {
        std::string name;
        fs::path bound, from, to;
        std::string refusal;
    };
    const std::string loop =
        "The backup destination is inside the folder being backed up, which would copy it into itself.";
    const std::string itself = "Can’t back up the backup folder itself.";
    const std::vector<Case> cases = {
        {"the source, as the destination", source, source, alias, loop},
        {"the source, with the destination inside", source, source, alias / "inner", loop},
        {"a folder inside the source, as the destination", inner, source, alias, loop},
        {"the backup folder, backed up", archived, alias, destinationFolder, itself},
        {"a sibling of the source, as the destination", sibling, source, alias, "(no error)"},
    };
    // The staged line gives the bound folder relative to the root mount at sealedRoot, so each
    // folder must lie below that root.
    const std::string root = fs::canonical(sealedRoot()).string();
    for (const auto& [name, bound, from, to, refusal] : cases) {
        SCOPED_TRACE(name);
        fs::remove_all(alias);
        fs::create_directories(alias / "inner");
        const std::string place = fs::canonical(bound).string();
        ASSERT_TRUE(place.starts_with(root + "/"));
        // In mountinfo a space in a path is written as "\040". Building the field the same way
        // lets a path with spaces be read back.
        std::string field;  // as the kernel escapes it
        for (char c : place.substr(root.size())) field += c == ' ' ? std::string("\\040") : std::string(1, c);
        // The line has mount id 2 below parent 1: its root field is the bound folder and its mount
        // point is alias.
        const std::string table = mountLine(1, sealedRoot(), 1) + "2 1 8:1 " + field + " " + alias.string() +
                                  " rw - ext4 /dev/sda1 rw\n";
        ScopedHooks<Mounts::Hooks> mounts;
        // The engine reads this text as the whole mount table for this case.
        mounts->readTable = [table] { return std::optional<std::string>(table); };
        std::string message = "(no error)";
        try {
            BackupEngine::run(from.string(), folderDestination(to));
        } catch (const OstrevaneError& error) {
            message = error.message;
        }
        EXPECT_EQ(message, refusal);
    }
}

// The home trash under .local/share/Trash and a mounted disk's .Trash-<uid> and .Trash/<uid> stay
// out of every backup. A user folder merely named Trash is backed up.
TEST_F(BackupTest, TheUsersTrashFoldersAreLeftOutOfEveryBackup) {
    const fs::path disk = home.scratch() / "disk";
    const std::string uid = std::to_string(::getuid());
    writeText(home.path(".local/share/Trash/files/old.txt"), "trashed");
    writeText(home.path(".local/share/notes.txt"), "notes");
    writeText(home.path("Documents/Trash/keep.txt"), "a folder of the user's that only has the name");
    writeText(disk / (".Trash-" + uid) / "files/gone.txt", "trashed on the disk");
    writeText(disk / ".Trash" / uid / "files/gone.txt", "trashed on the disk");
    writeText(disk / "data.txt", "data");
    // The disk is listed as a mount point, so its top-level trash folders are the disk's own.
    ScopedMountTable mounted({disk});
    // Whatever the names left out, as a caller may give them.
    for (const auto& excludes : {BackupOptions::defaultExcludes, std::vector<std::string>{}}) {
        fs::remove_all(destinationFolder);
        fs::create_directories(destinationFolder);
        // With the default excludes and with none at all, both runs must succeed and still leave
        // the trash out. The exclusion does not rest on the caller's list.
        for (const fs::path& from : {fs::path(home.home()), disk})
            ASSERT_EQ(BackupEngine::run(from.string(), destination, BackupOptions(false, excludes)).status,
                      BackupStatus::ok);
        // Backups of home land under "Home", and the disk, being outside home, lands under
        // "_root".
        const fs::path backups = destinationFolder / BackupEngine::relativeTarget(home.home());
        EXPECT_EQ(entriesOf(backups / ".local/share"), std::vector<std::string>{"notes.txt"});
        EXPECT_EQ(entriesOf(backups / "Documents/Trash"), std::vector<std::string>{"keep.txt"});
        EXPECT_EQ(entriesOf(destinationFolder / BackupEngine::relativeTarget(disk.string())),
                  std::vector<std::string>{"data.txt"});
    }
}

// Local copy

TEST_F(BackupTest, FirstRunCopiesEverythingWithTimesAndTheSecondSkipsIt) {
    // Three files of 1000, 70000 and 0 bytes give 71000 bytes, which the summary shows as "71 KB".
    // The empty file still counts as copied.
    writeFile(source / "a.txt", 1000);
    writeFile(source / "deep/er/b.bin", 70000);
    writeFile(source / "empty", 0);
    setModificationTime(source / "a.txt", 1700000000, 123456789);
    ::chmod((source / "deep/er/b.bin").c_str(), 0640);

    BackupReport first = BackupEngine::run(source.string(), destination);
    EXPECT_EQ(first.status, BackupStatus::ok);
    EXPECT_EQ(first.filesTotal, 3);
    EXPECT_EQ(first.filesCopied, 3);
    EXPECT_EQ(first.filesSkipped, 0);
    EXPECT_EQ(first.bytesCopied, 71000);
    EXPECT_EQ(first.target, target().string());
    EXPECT_EQ(first.source, source.string());
    EXPECT_EQ(first.destinationId, "folder:Backups");
    EXPECT_EQ(first.id.size(), 8u);
    EXPECT_EQ(first.summary, "Copied 3 files (71 KB); 0 already up to date.");
    EXPECT_EQ(fs::file_size(target() / "deep/er/b.bin"), 70000u);
    EXPECT_EQ(readText(target() / "a.txt"), readText(source / "a.txt"));
    // The copy keeps the source's time to the nanosecond.
    struct timespec copiedTime = modificationTime(target() / "a.txt");
    EXPECT_EQ(copiedTime.tv_sec, 1700000000);
    EXPECT_EQ(copiedTime.tv_nsec, 123456789);
    // Mode 0640 is kept: owner read and write, group read, nothing for others.
    EXPECT_EQ(fs::status(target() / "deep/er/b.bin").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(entriesOf(target()), (std::vector<std::string>{"a.txt", "deep", "empty"})) << "no temporary left";

    // Nothing changed, so all three are skipped and nothing is copied.
    BackupReport second = BackupEngine::run(source.string(), destination);
    EXPECT_EQ(second.filesCopied, 0);
    EXPECT_EQ(second.filesSkipped, 3);
    EXPECT_EQ(second.summary, "Copied 0 files (0 KB); 3 already up to date.");

    // History lists the newest run first.
    auto history = BackupHistory::load();
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0].id, second.id);
    EXPECT_EQ(history[1].id, first.id);
}

// 12 × 6 × 3 makes 216 copied files. Each folder's node_modules is excluded and is not counted in
// the total.
TEST_F(BackupTest, AWideAndDeepTreeIsCopiedWholeWithExactCounts) {
    int files = 0;
    for (int a = 0; a < 12; ++a)
        for (int b = 0; b < 6; ++b)
            for (int c = 0; c < 3; ++c) {
                fs::path folder = source / ("a" + std::to_string(a)) / ("b" + std::to_string(b)) / "c" / "d" / "e" /
                                  ("f" + std::to_string(c));
                writeFile(folder / "x.txt", 100 + c);
                writeFile(folder / "node_modules/skip.js", 1);
                ++files;
            }
    {
        ScopedHooks<Backup::Hooks> oneUnreadable;
        // Reading one file's attributes fails with EIO, so that file alone fails and is named with
        // "~" in the report.
        oneUnreadable->readAttributes = [](const std::string& path) {
            return path.ends_with("a7/b2/c/d/e/f1/x.txt") ? EIO : 0;
        };
        BackupReport first = BackupEngine::run(source.string(), destination);
        EXPECT_EQ(first.filesTotal, files);
        EXPECT_EQ(first.filesCopied, files - 1);
        EXPECT_EQ(first.filesFailed, 1);
        EXPECT_EQ(first.errors, (std::vector<std::string>{"~/Projects/app/a7/b2/c/d/e/f1/x.txt: Input/output error"}));
        // The last file written has size 100 + 2 = 102 bytes.
        EXPECT_EQ(fs::file_size(target() / "a11/b5/c/d/e/f2/x.txt"), 102u);
    }

    // Only the file that failed before is copied now; the other 215 are skipped.
    BackupReport second = BackupEngine::run(source.string(), destination);
    EXPECT_EQ(second.filesCopied, 1);
    EXPECT_EQ(second.filesSkipped, files - 1);
}

// With whole-second times at the target, a source within two seconds of the copy counts as the
// same time. A change in size always forces a copy.
TEST_F(BackupTest, AChangedFileIsReplacedByTheTwoSecondRuleAndNothingElseGoes) {
    writeFile(source / "size.txt", 100);
    writeFile(source / "time.txt", 100);
    writeFile(source / "close.txt", 100);
    writeFile(source / "gone.txt", 100);
    for (auto name : {"size.txt", "time.txt", "close.txt"}) setModificationTime(source / name, 1700000000, 0);
    BackupEngine::run(source.string(), destination);

    // Same time but one byte more: copied.
    writeFile(source / "size.txt", 101);
    setModificationTime(source / "size.txt", 1700000000, 0);
    setModificationTime(source / "time.txt", 1700000002, 0);           // exactly 2.0 s later
    setModificationTime(source / "close.txt", 1700000001, 900000000);  // 1.9 s later
    fs::remove(source / "gone.txt");

    // Without the manifest only size and time decide, so the times just set are what the run
    // compares.
    forgetLastRun();
    BackupReport report = BackupEngine::run(source.string(), destination);
    // size.txt and time.txt, exactly 2.0 seconds later, are copied. close.txt, only 1.9 seconds
    // later, is skipped. gone.txt is no longer in the source and is counted in neither.
    EXPECT_EQ(report.filesCopied, 2);
    EXPECT_EQ(report.filesSkipped, 1);
    EXPECT_EQ(fs::file_size(target() / "size.txt"), 101u);
    EXPECT_EQ(modificationTime(target() / "time.txt").tv_sec, 1700000002);
    EXPECT_EQ(modificationTime(target() / "close.txt").tv_sec, 1700000000);
    EXPECT_TRUE(fs::exists(target() / "gone.txt")) << "a backup never removes what left the source";
}

// The tolerance follows how finely the target's own time is kept. A later or an earlier source
// time counts once it differs beyond that step.
TEST_F(BackupTest, UpToDateMeansTheSameTimeAsTheTargetsFileSystemKeepsIt) {
    const time_t t = 1700000000;
    // The first case keeps 0 ns at the target and gives the source 1.9 seconds more, within the
    // two-second allowance.
    const struct {
        long target, source;
        bool copied;
    } cases[] = {
        {0, 1'900'000'000, false},          // whole or two-second times
        {123'456'789, 123'456'790, true},   // a nanosecond later
        {123'456'789, 123'456'788, true},   // an older version put back
        {123'456'700, 123'456'789, false},  // kept in steps of 100 ns
        {120'000'000, 125'000'000, false},  // kept in steps of 10 ms
        {120'000'000, 130'000'000, true},
    };
    for (const auto& c : cases) {
        writeFile(source / "f.txt", 10);
        BackupEngine::run(source.string(), destination);
        setModificationTime(target() / "f.txt", t, c.target);
        // source holds nanoseconds beyond t. For 1'900'000'000 the time is t + 1 second and
        // 900000000 nanoseconds.
        setModificationTime(source / "f.txt", t + c.source / 1'000'000'000, c.source % 1'000'000'000);
        // Each case starts from a fresh copy, then drops the manifest so that only the two times
        // are compared.
        forgetLastRun();
        BackupReport report = BackupEngine::run(source.string(), destination);
        EXPECT_EQ(report.filesCopied, c.copied ? 1 : 0) << c.target << " " << c.source;
    }
}

// Size and modification time are unchanged. The manifest of the last run is kept, so the change
// time or a new inode must reveal the new bytes.
TEST_F(BackupTest, SameSizeSameTimeRewritesAreCopiedAgain) {
    // What cp -p, tar x, rsync -t and touch -r leave: new bytes under the
    // old size and modification time, found by the change time or the inode.
    const struct {
        const char* name;
        bool newInode;
    } cases[] = {{"rewritten in place", false}, {"replaced by another file", true}};
    for (const auto& c : cases) {
        writeFile(source / "f.txt", 100, 'a');
        BackupEngine::run(source.string(), destination);
        const struct timespec old = modificationTime(source / "f.txt");
        // In the second case the new bytes go to another file, which is renamed over the original,
        // giving f.txt a new inode.
        const fs::path written = c.newInode ? source / "f.txt.new" : source / "f.txt";
        writeFile(written, 100, 'b');
        setModificationTime(written, old.tv_sec, old.tv_nsec);
        if (c.newInode) fs::rename(written, source / "f.txt");

        BackupReport report = BackupEngine::run(source.string(), destination);
        EXPECT_EQ(report.filesCopied, 1) << c.name;
        EXPECT_EQ(readText(target() / "f.txt"), std::string(100, 'b')) << c.name;
        // Once copied, the file is up to date again, and a third run copies nothing.
        EXPECT_EQ(BackupEngine::run(source.string(), destination).filesCopied, 0) << c.name << ": then current";
    }
}

// Both files change after the first run. During the second run, during.bin is rewritten again once
// some of it has been written.
TEST_F(BackupTest, RewritesInPlaceAreNeverTakenForUpToDate) {
    // A file rewritten with the same size a moment after its copy, and one
    // rewritten while it is copied (past its first chunk): after a second
    // run the destination holds what the source holds.
    const std::string later = "later.txt", during = "during.bin";
    // 8 MiB plus 4096 bytes, so the copy has written something before it ends, and the hook's
    // rewrite happens mid-copy.
    const uintmax_t big = (8u << 20) + 4096;
    writeFile(source / later, 4096, 'a');
    writeFile(source / during, big, 'a');
    BackupEngine::run(source.string(), destination);
    writeFile(source / later, 4096, 'b');
    writeFile(source / during, big, 'c');

    {
        ScopedHooks<Backup::Hooks> rewriteWhileCopied;
        // The hook is told the path and how many bytes are written so far. It rewrites the source
        // with 'd' only after the first bytes of during.bin, then lets the copy go on.
        rewriteWhileCopied->copyContents = [&](const std::string& path, int64_t written) {
            if (path.ends_with(during) && written > 0) writeFile(source / during, big, 'd');
            return 0;
        };
        // later.txt is copied; during.bin fails as changed and keeps its 'a' copy.
        BackupReport first = BackupEngine::run(source.string(), destination);
        EXPECT_EQ(first.filesCopied, 1);
        EXPECT_EQ(first.errors,
                  (std::vector<std::string>{"~/Projects/app/during.bin: The file changed while it was copied"}));
        EXPECT_EQ(readText(target() / during), std::string(big, 'a')) << "the older copy stays";
    }

    // Without the hook, both files now match their sources: during.bin holds 'd'. Only the two
    // names remain in the folder, so no partial copy was left.
    BackupReport second = BackupEngine::run(source.string(), destination);
    EXPECT_EQ(second.status, BackupStatus::ok);
    for (const auto& name : {later, during}) EXPECT_EQ(readText(target() / name), readText(source / name)) << name;
    EXPECT_EQ(entriesOf(target()), (std::vector<std::string>{during, later}));
}

// Partial copies are named .ostrevane-partial-<pid>-<n>. They are removed only in a folder this
// run writes into, and only when their process is not running.
TEST_F(BackupTest, AKilledRunsPartialCopiesAreClearedWhenTheFolderIsWrittenAgain) {
    writeFile(source / "sub/a.txt", 10);
    BackupEngine::run(source.string(), destination);
    // Process 1 always runs; no process has a number that large.
    writeFile(target() / "sub/.ostrevane-partial-999999999-4", 30);
    writeFile(target() / "sub/.ostrevane-partial-1-2", 30);
    writeFile(target() / ".ostrevane-partial-999999999-5", 30);
    writeFile(source / "sub/b.txt", 10);

    // b.txt is written into "sub", so the partial of the absent process there goes. The one of
    // process 1 stays, as does the top-level one, since nothing new lands beside it.
    BackupEngine::run(source.string(), destination);
    EXPECT_EQ(entriesOf(target() / "sub"), (std::vector<std::string>{".ostrevane-partial-1-2", "a.txt", "b.txt"}));
    EXPECT_TRUE(fs::exists(target() / ".ostrevane-partial-999999999-5")) << "nothing was written there";
}

// An excluded name is left out at any depth, as a folder and as a file alike. Only keep.txt is
// counted.
TEST_F(BackupTest, ExcludedNamesAreNotEnteredButTheSourceItselfIsNeverExcluded) {
    writeFile(source / "keep.txt", 10);
    writeFile(source / "node_modules/lib/x.js", 5000);
    writeFile(source / "sub/.DS_Store", 10);
    writeFile(source / "sub/node_modules", 10);  // a file of that name too
    writeFile(source / "sub/extra-skip/y", 10);

    BackupOptions options;
    options.excludes.push_back("extra-skip");
    BackupReport report = BackupEngine::run(source.string(), destination, options);
    EXPECT_EQ(report.filesTotal, 1);
    EXPECT_EQ(report.filesCopied, 1);
    EXPECT_FALSE(fs::exists(target() / "node_modules"));
    EXPECT_FALSE(fs::exists(target() / "sub/.DS_Store"));
    EXPECT_FALSE(fs::exists(target() / "sub/extra-skip"));

    // A source whose own name is excluded is still backed up: its one file is copied.
    fs::path modules = home.path("node_modules");
    writeFile(modules / "pkg/index.js", 10);
    BackupReport own = BackupEngine::run(modules.string(), destination);
    EXPECT_EQ(own.filesCopied, 1);
}

// Links are recreated with their own text, dangling ones too. Where a regular file already holds a
// link's name, that entry fails with "File exists" and the file is kept.
TEST_F(BackupTest, LinksAreCopiedAsLinksReplacedWhenRepointedAndNeverFollowed) {
    writeFile(source / "real.txt", 10);
    fs::create_symlink("real.txt", source / "link");
    fs::create_symlink("/nonexistent/elsewhere", source / "dangling");
    fs::create_symlink("x", source / "blocked");
    writeFile(target() / "blocked", 3);  // a file where the link belongs

    BackupReport first = BackupEngine::run(source.string(), destination);
    // Four entries: real.txt, link, dangling and blocked. Only real.txt has bytes, so the summary
    // shows "10 bytes".
    EXPECT_EQ(first.filesTotal, 4);
    EXPECT_EQ(first.filesCopied, 3);
    EXPECT_EQ(first.filesFailed, 1);
    EXPECT_EQ(first.status, BackupStatus::completedWithErrors);
    EXPECT_EQ(fs::read_symlink(target() / "link"), "real.txt");
    EXPECT_EQ(fs::read_symlink(target() / "dangling"), "/nonexistent/elsewhere");
    EXPECT_EQ(fs::file_size(target() / "blocked"), 3u);
    ASSERT_EQ(first.errors.size(), 1u);
    EXPECT_EQ(first.errors[0], "~/Projects/app/blocked: File exists");
    EXPECT_EQ(first.summary, "Copied 3 files (10 bytes); 0 already up to date. 1 failed.");

    fs::remove(source / "link");
    fs::create_symlink("changed", source / "link");
    // The repointed link is copied again. real.txt and dangling are skipped, and blocked fails
    // again without being counted as skipped.
    BackupReport second = BackupEngine::run(source.string(), destination);
    EXPECT_EQ(fs::read_symlink(target() / "link"), "changed") << "a repointed link is not up to date";
    EXPECT_EQ(second.filesCopied, 1);
    EXPECT_EQ(second.filesSkipped, 2);
    EXPECT_EQ(fs::file_size(target() / "blocked"), 3u);
    EXPECT_EQ(entriesOf(target()), (std::vector<std::string>{"blocked", "dangling", "link", "real.txt"}));
}

// A dry run counts the two files and the link, 1500 + 500 = 2000 bytes or "2 KB". It creates no
// folder at the destination and writes no history file.
TEST_F(BackupTest, DryRunCountsButWritesNothingNotEvenHistory) {
    writeFile(source / "a.txt", 1500);
    writeFile(source / "b/c.txt", 500);
    fs::create_symlink("a.txt", source / "l");
    BackupReport report = BackupEngine::run(source.string(), destination, BackupOptions(true, {}));
    EXPECT_TRUE(report.dryRun);
    EXPECT_EQ(report.filesCopied, 3);
    EXPECT_EQ(report.bytesCopied, 2000);
    EXPECT_EQ(report.summary, "Dry run: would copy 3 files (2 KB); 0 already up to date.");
    EXPECT_TRUE(entriesOf(destinationFolder).empty());
    EXPECT_FALSE(fs::exists(BackupHistory::filePath()));

    // After one real run, a dry run reports only the new file as to be copied. It writes neither
    // that file nor a second history entry.
    BackupEngine::run(source.string(), destination);
    writeFile(source / "new.txt", 1);
    BackupReport again = BackupEngine::run(source.string(), destination, BackupOptions(true, {}));
    EXPECT_EQ(again.filesCopied, 1);
    EXPECT_EQ(again.filesSkipped, 3);
    EXPECT_FALSE(fs::exists(target() / "new.txt"));
    EXPECT_EQ(BackupHistory::load().size(), 1u);
}

// A single file lands at its own layout path as a file, with its nanosecond time, and a second run
// skips it.
TEST_F(BackupTest, ASingleFileLandsAsTheTargetFileItself) {
    fs::path file = home.path("Documents/report.pdf");
    writeFile(file, 4096);
    setModificationTime(file, 1600000000, 5);
    BackupReport report = BackupEngine::run(file.string(), destination);
    fs::path expected = destinationFolder / BackupEngine::relativeTarget(file.string());
    EXPECT_EQ(report.target, expected.string());
    EXPECT_EQ(report.filesCopied, 1);
    EXPECT_EQ(fs::file_size(expected), 4096u);
    EXPECT_EQ(modificationTime(expected).tv_nsec, 5);
    EXPECT_EQ(BackupEngine::run(file.string(), destination).filesSkipped, 1);
}

// The walk reads each entry's attributes first, so the tenth call is the tenth file.
TEST_F(BackupTest, CancellationStopsTheWalkAndIsRecorded) {
    for (int i = 0; i < 50; ++i) writeFile(source / ("f" + std::to_string(i)), 10);
    auto cancel = std::make_shared<CancelToken>();
    int calls = 0;
    faults->readAttributes = [&](const std::string&) {
        if (++calls == 10) cancel->cancel();
        return 0;
    };
    // The cancelled run is not a failure: nine files copied, none failed, and the run is still
    // recorded with status cancelled.
    BackupReport report = BackupEngine::run(source.string(), destination, BackupOptions(), cancel);
    EXPECT_EQ(report.status, BackupStatus::cancelled);
    // The tenth file was in hand when the token was set: its copy is abandoned.
    EXPECT_EQ(report.filesCopied, 9);
    EXPECT_EQ(report.filesFailed, 0);
    EXPECT_EQ(entriesOf(target()).size(), 9u);
    EXPECT_TRUE(report.summary.ends_with(" (cancelled)")) << report.summary;
    ASSERT_EQ(BackupHistory::load().size(), 1u);
    EXPECT_EQ(BackupHistory::load()[0].status, BackupStatus::cancelled);
}

// Each entry takes at least 10 ms, so 40 entries span at least 400 ms, long enough for several
// reports.
TEST_F(BackupTest, ProgressIsThrottledAndNeverAboveItsTotals) {
    for (int i = 0; i < 40; ++i) writeFile(source / ("f" + std::to_string(i)), 5000);
    faults->readAttributes = [](const std::string&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return 0;
    };
    std::vector<BackupProgress> seen;
    std::vector<std::chrono::steady_clock::time_point> times;
    const auto started = std::chrono::steady_clock::now();
    // The callback stores each report and when it came.
    BackupEngine::run(source.string(), destination, BackupOptions(), nullptr, [&](const BackupProgress& progress) {
        seen.push_back(progress);
        times.push_back(std::chrono::steady_clock::now());
    });
    // A loaded machine takes longer over the 40 files, and may report more.
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_GE(seen.size(), 1u);
    // Reports at least 150 ms apart allow no more than the elapsed time divided by 150 ms, plus
    // one. The count of files is known before the first report.
    EXPECT_LE(seen.size(), static_cast<size_t>(took / std::chrono::milliseconds(150)) + 1);
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_LE(seen[i].filesDone, seen[i].filesTotal);
        EXPECT_LE(seen[i].bytesDone, seen[i].bytesTotal);
        EXPECT_EQ(seen[i].filesTotal, 40);
        if (i > 0) {
            EXPECT_GT(times[i] - times[i - 1], std::chrono::milliseconds(150));
        }
    }
}

// Two names of one file are counted twice and node_modules not at all: 2 × 300000 + 20 × 1000 =
// 620000 bytes.
TEST_F(BackupTest, ProgressCountsTheBytesTheReportCounts) {
    // A hard-linked file is copied once per name; an excluded folder not at all.
    writeFile(source / "a/linked.bin", 300'000);
    fs::create_directories(source / "b");
    fs::create_hard_link(source / "a/linked.bin", source / "b/second-name.bin");
    writeFile(source / "node_modules/skipped.js", 500'000);
    for (int i = 0; i < 20; ++i) writeFile(source / ("f" + std::to_string(i)), 1000);
    faults->readAttributes = [](const std::string&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return 0;
    };
    BackupProgress last;
    BackupReport report = BackupEngine::run(source.string(), destination, BackupOptions(), nullptr,
                                            [&](const BackupProgress& progress) { last = progress; });
    // The final progress total matches what the report counts.
    EXPECT_EQ(report.bytesCopied, 620'000);
    EXPECT_EQ(last.bytesTotal, report.bytesCopied);
    EXPECT_EQ(last.filesTotal, report.filesTotal);
}

// Never losing a file

TEST_F(BackupTest, AFailedCopyLeavesThePreviousCopyIntact) {
    // The first run leaves a 20 MiB copy of 'a'. The source then grows to 30 MiB of 'b'.
    writeFile(source / "big.bin", 20 << 20, 'a');
    BackupEngine::run(source.string(), destination);

    writeFile(source / "big.bin", 30 << 20, 'b');
    {
        ScopedHooks<Backup::Hooks> failingWrite;
        // Writing fails with EIO once the copy has written something, so the new copy breaks
        // partway.
        failingWrite->copyContents = [](const std::string&, int64_t written) { return written > 0 ? EIO : 0; };
        BackupReport report = BackupEngine::run(source.string(), destination);
        EXPECT_EQ(report.filesFailed, 1);
        EXPECT_EQ(report.status, BackupStatus::completedWithErrors);
        ASSERT_EQ(report.errors.size(), 1u);
        EXPECT_EQ(report.errors[0], "~/Projects/app/big.bin: Input/output error");
        // The earlier copy stays whole, no 'b' reached it, and no partial sits beside it.
        EXPECT_EQ(fs::file_size(target() / "big.bin"), 20u << 20);
        EXPECT_EQ(readText(target() / "big.bin").find('b'), std::string::npos);
        EXPECT_EQ(entriesOf(target()), (std::vector<std::string>{"big.bin"}));
    }

    // With writes working again, the next run replaces it with the 30 MiB file.
    BackupEngine::run(source.string(), destination);
    EXPECT_EQ(fs::file_size(target() / "big.bin"), 30u << 20);
}

// The source folder "thing" became a file. The copy fails with "Is a directory" and the folder's
// backups stay.
TEST_F(BackupTest, AFolderReplacedByAFileNeverRemovesTheOlderBackups) {
    writeFile(source / "thing/one.txt", 10);
    writeFile(source / "thing/two.txt", 10);
    BackupEngine::run(source.string(), destination);

    fs::remove_all(source / "thing");
    writeFile(source / "thing", 42);
    BackupReport report = BackupEngine::run(source.string(), destination);
    EXPECT_EQ(report.filesFailed, 1);
    EXPECT_EQ(report.errors.at(0), "~/Projects/app/thing: Is a directory");
    EXPECT_TRUE(fs::exists(target() / "thing/one.txt"));
    EXPECT_TRUE(fs::exists(target() / "thing/two.txt"));
    EXPECT_EQ(entriesOf(target() / "thing"), (std::vector<std::string>{"one.txt", "two.txt"}));
}

// The source file "thing" became a folder. The file inside fails with "Not a directory", and the
// older 42-byte copy stays.
TEST_F(BackupTest, AFileReplacedByAFolderKeepsTheOlderFile) {
    writeFile(source / "thing", 42);
    BackupEngine::run(source.string(), destination);

    fs::remove(source / "thing");
    writeFile(source / "thing/inner.txt", 10);
    BackupReport report = BackupEngine::run(source.string(), destination);
    EXPECT_EQ(report.filesFailed, 1);
    EXPECT_EQ(report.errors.at(0), "~/Projects/app/thing/inner.txt: Not a directory");
    EXPECT_EQ(fs::file_size(target() / "thing"), 42u);
}

// A link at the destination where a folder belongs is not written through. The file below it
// fails, and the folder the link leads to keeps its one file of 7 bytes.
TEST_F(BackupTest, ALinkInsideTheBackupIsNeverFollowedWhileWriting) {
    fs::path elsewhere = home.scratch() / "users-real-files";
    writeFile(elsewhere / "precious.txt", 7);
    writeFile(source / "docs/precious.txt", 99);
    writeFile(source / "top.txt", 5);
    fs::create_directories(target());
    fs::create_directory_symlink(elsewhere, target() / "docs");

    BackupReport report = BackupEngine::run(source.string(), destination);
    EXPECT_EQ(report.filesFailed, 1);
    EXPECT_EQ(fs::file_size(elsewhere / "precious.txt"), 7u);
    EXPECT_EQ(entriesOf(elsewhere), (std::vector<std::string>{"precious.txt"}));
    EXPECT_TRUE(fs::is_symlink(target() / "docs"));

    // The same for the layout folders above the backup.
    fs::remove_all(destinationFolder / "Ostrevane Backups");
    fs::create_directories(destinationFolder / "Ostrevane Backups");
    // When the folder named for this computer is a link, the run throws before copying, and the
    // linked folder still holds only its one file.
    fs::create_directory_symlink(elsewhere, destinationFolder / "Ostrevane Backups" / Host::computerName());
    EXPECT_THROW(BackupEngine::run(source.string(), destination), OstrevaneError);
    EXPECT_EQ(entriesOf(elsewhere), (std::vector<std::string>{"precious.txt"}));
}

// Attributes of hidden.txt can't be read, and the folder "closed" can't be opened. Each counts as
// one failure, leaving one file copied.
TEST_F(BackupTest, AnEntryThatCannotBeReadIsAFailureNotAnOmission) {
    writeFile(source / "fine.txt", 10);
    writeFile(source / "hidden.txt", 10);
    writeFile(source / "closed/inside.txt", 10);
    faults->readAttributes = [](const std::string& path) { return path.ends_with("hidden.txt") ? EACCES : 0; };
    fileSystem->canOpenFolder = [](const std::string& path) { return !path.ends_with("/closed"); };
    BackupReport report = BackupEngine::run(source.string(), destination);
    EXPECT_EQ(report.filesFailed, 2);
    EXPECT_EQ(report.filesCopied, 1);
    EXPECT_EQ(report.status, BackupStatus::completedWithErrors);
    // Verification finds the target not matching the source.
    EXPECT_FALSE(BackupEngine::verifyLocal(source.string(), target().string()));
}

// All 25 files fail. The report keeps 20 texts but counts every failure in its summary.
TEST_F(BackupTest, MoreThanTwentyFailuresKeepTheFirstTwentyTexts) {
    for (int i = 0; i < 25; ++i) writeFile(source / ("f" + std::to_string(i)), 1);
    faults->readAttributes = [](const std::string&) { return EIO; };
    BackupReport report = BackupEngine::run(source.string(), destination);
    EXPECT_EQ(report.filesFailed, 25);
    EXPECT_EQ(report.errors.size(), 20u);
    EXPECT_EQ(report.summary, "Copied 0 files (0 KB); 0 already up to date. 25 failed.");
}

// A file of 1 GiB apparent size with "head" at 0 and "middle" at 512 MiB; the rest is holes.
TEST_F(BackupTest, ASparseFileKeepsItsHoles) {
    fs::path image = source / "disk.img";
    fs::create_directories(source);
    {
        int fd = ::open(image.c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, "head", 4, 0), 4);
        ASSERT_EQ(::pwrite(fd, "middle", 6, 512 << 20), 6);
        ASSERT_EQ(::ftruncate(fd, 1LL << 30), 0);
        ::close(fd);
    }
    BackupReport report = BackupEngine::run(source.string(), destination);
    // Bytes are counted by apparent size, 1 << 30, even though the data is ten bytes.
    EXPECT_EQ(report.bytesCopied, 1LL << 30);
    struct stat copy {};
    ASSERT_EQ(::stat((target() / "disk.img").c_str(), &copy), 0);
    EXPECT_EQ(copy.st_size, 1LL << 30);
    // st_blocks counts 512-byte blocks, so under 1 MiB allocated means the holes stayed holes.
    EXPECT_LT(copy.st_blocks * 512, 1 << 20) << "the holes were written out as zeros";
    int fd = ::open((target() / "disk.img").c_str(), O_RDONLY);
    // Seven zeroed bytes leave a terminating zero after the six read.
    char middle[7] = {};
    ASSERT_EQ(::pread(fd, middle, 6, 512 << 20), 6);
    ::close(fd);
    EXPECT_STREQ(middle, "middle");
}

// A process killed mid-copy

namespace {
// Set only by the crash test's parent, telling the child where to write its marker.
constexpr const char* crashChildVariable = "OSTREVANE_BACKUP_CRASH_CHILD";
}

// Runs only as the child of the test below: backs up and hangs in the middle
// of the large file, where the parent kills it.
TEST(BackupCrashChild, CopiesUntilKilled) {
    // Without the variable, as in any ordinary run of the suite, this test does nothing.
    const char* marker = std::getenv(crashChildVariable);
    if (!marker) GTEST_SKIP() << "runs only inside the crash test";
    ScopedHooks<Backup::Hooks> hangMidCopy;
    // On the first call after some bytes are written, the hook writes the marker and then sleeps
    // for good. The copy is held mid-file until the parent kills the process.
    hangMidCopy->copyContents = [marker](const std::string&, int64_t written) {
        if (written > 0) {
            writeText(marker, "copying");
            while (true) std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        return 0;
    };
    // The child receives the source and destination through the environment.
    BackupEngine::run(std::getenv("CRASH_SOURCE"), folderDestination(std::getenv("CRASH_DESTINATION")));
}

// A copy of 24 MiB of 'a' exists. The source then becomes 40 MiB of 'b', and the child is killed
// while copying it.
TEST_F(BackupTest, AProcessKilledMidCopyLeavesNoTruncatedFileAndTheNextRunCompletes) {
    writeFile(source / "large.bin", 24 << 20, 'a');
    BackupEngine::run(source.string(), destination);
    writeFile(source / "large.bin", 40 << 20, 'b');

    fs::path marker = home.scratch() / "marker";
    ScopedEnv child(crashChildVariable, marker.string());
    ScopedEnv from("CRASH_SOURCE", source.string());
    ScopedEnv to("CRASH_DESTINATION", destinationFolder.string());
    // The child runs this program again through /proc/self/exe, filtered to the crash child alone.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // A fresh image of this test program, so no state of this process is shared.
        ::execl("/proc/self/exe", "EngineTests", "--gtest_filter=BackupCrashChild.CopiesUntilKilled", nullptr);
        ::_exit(127);
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The parent waits up to 60 seconds for the marker, then kills the child whether or not it
    // appeared.
    while (!fs::exists(marker) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Without the marker the kill came before any copying, and nothing below would be tested.
    ASSERT_TRUE(fs::exists(marker)) << "the child never reached the copy";
    EXPECT_TRUE(WIFSIGNALED(status));

    // The old file is still 24 MiB with no 'b', and nothing else appears in the folder.
    EXPECT_EQ(fs::file_size(target() / "large.bin"), 24u << 20);
    EXPECT_EQ(readText(target() / "large.bin").find('b'), std::string::npos);
    EXPECT_EQ(entriesOf(target()), (std::vector<std::string>{"large.bin"}));

    // A normal run afterwards copies the 40 MiB file and ends ok.
    BackupReport next = BackupEngine::run(source.string(), destination);
    EXPECT_EQ(next.status, BackupStatus::ok);
    EXPECT_EQ(next.filesCopied, 1);
    EXPECT_EQ(fs::file_size(target() / "large.bin"), 40u << 20);
}

// rclone

namespace {

/// A stand-in rclone: lists every folder empty; for anything else records
/// its arguments, one per line, then runs `body`.
fs::path fakeRclone(const fs::path& folder, const std::string& body) {
    // The script answers "lsjson" with an empty list. Any other call writes its arguments to
    // "arguments" in the folder, one per line, then runs the body. owner_all makes it executable.
    fs::path script = folder / "rclone";
    writeText(script, "#!/bin/sh\n[ \"$1\" = lsjson ] && echo '[]' && exit 0\nprintf '%s\\n' \"$@\" > \"" +
                          (folder / "arguments").string() + "\"\n" + body);
    fs::permissions(script, fs::perms::owner_all);
    return script;
}

// Splits text at newlines; a last line without a newline is still kept.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::stringstream stream(text);
    for (std::string line; std::getline(stream, line);) result.push_back(line);
    return result;
}

// One rclone stats log line with transfers, totalTransfers, checks, errors, bytes and totalBytes.
std::string statsLine(int transfers, int totalTransfers, int checks, int errors, int64_t bytes, int64_t totalBytes) {
    return "{\"level\":\"notice\",\"msg\":\"stats\",\"stats\":{\"transfers\":" + std::to_string(transfers) +
           ",\"totalTransfers\":" + std::to_string(totalTransfers) + ",\"checks\":" + std::to_string(checks) +
           ",\"errors\":" + std::to_string(errors) + ",\"bytes\":" + std::to_string(bytes) +
           ",\"totalBytes\":" + std::to_string(totalBytes) + "}}";
}

}  // namespace

TEST_F(BackupTest, RcloneCopyCommandLineLogLinesAndProgress) {
    writeFile(source / "a.txt", 10);
    // stderr carries a stats line, a line that is not JSON, an error line and a stats line lacking
    // some counts. A last error line has no newline, and the script exits with status 3.
    std::string body = "cat >&2 <<'EOF'\n" + statsLine(1, 3, 2, 0, 100, 300) +
                       "\nnot json at all\n{\"level\":\"error\",\"msg\":\"remote said no\"}\n" +
                       "{\"level\":\"notice\",\"stats\":{\"transfers\":2,\"bytes\":250}}\nEOF\n" +
                       "printf '%s' '{\"level\":\"error\",\"msg\":\"never handled\"}' >&2\nexit 3\n";
    fs::path script = fakeRclone(home.scratch(), body);
    rclone->locate = [script] { return script.string(); };

    BackupOptions options(false, {"node_modules", ".DS_Store"});
    std::vector<BackupProgress> seen;
    BackupReport report = BackupEngine::run(source.string(), rcloneDestination("cloud:"), options, nullptr,
                                            [&](const BackupProgress& progress) { seen.push_back(progress); });

    const std::string target = "cloud:" + BackupEngine::relativeTarget(source.string());
    // The first stats line gives transfers 1, totalTransfers 3 and checks 2. Done is 1 + 2 = 3 and
    // total 3 + 2 = 5.
    EXPECT_EQ(lines(readText(home.scratch() / "arguments")),
              (std::vector<std::string>{"copy", source.string(), target, "--create-empty-src-dirs", "--use-json-log",
                                        "--log-level", "INFO", "--stats", "1s", "--stats-log-level", "NOTICE",
                                        "--exclude", "node_modules", "--exclude", "node_modules/**", "--exclude",
                                        ".DS_Store", "--exclude", ".DS_Store/**"}));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].filesDone, 3);
    EXPECT_EQ(seen[0].filesTotal, 5);
    EXPECT_EQ(seen[0].bytesDone, 100);
    EXPECT_EQ(seen[0].bytesTotal, 300);
    EXPECT_EQ(seen[0].currentPath, source.string());
    // The second line lacks checks, yet done is 2 transfers plus the earlier 2 checks, 4. Its
    // bytesTotal is 250, not the earlier 300.
    EXPECT_EQ(seen[1].filesDone, 4);
    EXPECT_EQ(seen[1].bytesTotal, 250) << "totalBytes is read from each line alone";

    EXPECT_EQ(report.target, target);
    // The report takes the last counts: 2 copied, 2 checked and up to date, 4 in all, 250 bytes.
    // The line that is not JSON and the unterminated error line add nothing.
    EXPECT_EQ(report.filesCopied, 2);
    EXPECT_EQ(report.filesSkipped, 2);
    EXPECT_EQ(report.filesTotal, 4);
    EXPECT_EQ(report.bytesCopied, 250);
    EXPECT_EQ(report.errors, (std::vector<std::string>{"remote said no"}));
    // One error text and the exit status 3 leave one failure and the status completedWithErrors.
    EXPECT_EQ(report.filesFailed, 1);
    EXPECT_EQ(report.status, BackupStatus::completedWithErrors);
    EXPECT_EQ(BackupHistory::load().size(), 1u);
}

// A dry run of a single file: rclone is given the file's parent folder as target, with "--dry-run"
// last.
TEST_F(BackupTest, RcloneFailingWithoutErrorLinesSingleFilesAndDryRuns) {
    fs::path script = fakeRclone(home.scratch(), "exit 1\n");
    rclone->locate = [script] { return script.string(); };
    fs::path file = home.path("Documents/notes.txt");
    writeFile(file, 10);
    BackupReport report = BackupEngine::run(file.string(), rcloneDestination("cloud:"), BackupOptions(true, {}));
    std::string folder = BackupEngine::relativeTarget(file.string());
    // The target folder is the layout path without its last component, the file's name.
    folder = folder.substr(0, folder.rfind('/'));
    EXPECT_EQ(report.target, "cloud:" + folder);
    EXPECT_EQ(lines(readText(home.scratch() / "arguments")).back(), "--dry-run");
    EXPECT_EQ(report.filesFailed, 1);
    // Exit status 1 with no error lines still fails one entry and explains itself, and the dry run
    // writes no history.
    EXPECT_EQ(report.errors, std::vector<std::string>{"rclone ended with exit status 1 and gave no reason"});
    EXPECT_EQ(report.status, BackupStatus::completedWithErrors);
    EXPECT_FALSE(fs::exists(BackupHistory::filePath()));

    // When rclone can't be found, the run throws with the install hint instead of starting.
    rclone->locate = [] { return std::nullopt; };
    try {
        BackupEngine::run(file.string(), rcloneDestination("cloud:"));
        ADD_FAILURE() << "ran without rclone";
    } catch (const OstrevaneError& error) {
        EXPECT_EQ(
            error.message,
            "rclone not found. Install it with sudo apt install rclone, then run rclone config to add a cloud drive.");
    }
}

// Two files fail on each of two attempts. The failure count comes from the final stats' errors, 2,
// not from the six error lines, all of which are kept as texts.
TEST_F(BackupTest, RcloneFailuresAreItsErrorCountNotItsErrorLines) {
    // As rclone logs a copy that fails twice: each file once per attempt,
    // plus one line per attempt, then the final statistics.
    writeFile(source / "a.txt", 10);
    std::string failedFiles =
        "{\"level\":\"error\",\"msg\":\"Failed to copy: a\"}\n"
        "{\"level\":\"error\",\"msg\":\"Failed to copy: b\"}\n";
    std::string body = "cat >&2 <<'EOF'\n" + failedFiles +
                       "{\"level\":\"error\",\"msg\":\"Attempt 1/2 failed with 2 errors\"}\n" + failedFiles +
                       "{\"level\":\"error\",\"msg\":\"Attempt 2/2 failed with 2 errors\"}\n" +
                       statsLine(3, 3, 1, 2, 30, 30) + "\nEOF\nexit 1\n";
    fs::path script = fakeRclone(home.scratch(), body);
    rclone->locate = [script] { return script.string(); };
    BackupReport report = BackupEngine::run(source.string(), rcloneDestination("cloud:"));
    // The summary adds one notice for the 3 files copied without their permissions or extended
    // attributes.
    EXPECT_EQ(report.filesFailed, 2);
    EXPECT_EQ(report.errors.size(), 6u);
    EXPECT_EQ(report.status, BackupStatus::completedWithErrors);
    // rclone carries no modes, ACLs or extended attributes: the run says so once.
    EXPECT_EQ(report.summary,
              "Copied 3 files (30 bytes); 1 already up to date. 2 failed. 3 files were copied without some of their "
              "permissions or extended attributes: the destination can’t hold them.");

    // A retry that succeeded leaves error lines behind but no errors.
    writeText(
        script,
        "#!/bin/sh\n[ \"$1\" = lsjson ] && echo '[]' && exit 0\ncat >&2 <<'EOF'\n{\"level\":\"error\",\"msg\":\"Attempt 1/3 failed with 1 errors\"}\n" +
            statsLine(1, 1, 0, 0, 10, 10) + "\nEOF\n");
    // The script now ends with errors 0 after one failed attempt. The run is ok, yet the attempt's
    // line stays among its errors.
    BackupReport retried = BackupEngine::run(source.string(), rcloneDestination("cloud:"));
    EXPECT_EQ(retried.filesFailed, 0);
    EXPECT_EQ(retried.status, BackupStatus::ok);
    EXPECT_EQ(retried.errors, (std::vector<std::string>{"Attempt 1/3 failed with 1 errors"}));
}

// rclone would leave links out without a word, so each link in the source counts as one failure. A
// link inside an excluded folder is not counted.
TEST_F(BackupTest, RcloneCountsTheLinksItWouldSilentlySkip) {
    writeFile(source / "a.txt", 10);
    fs::create_symlink("a.txt", source / "link");
    fs::create_directories(source / "node_modules");
    fs::create_symlink("x", source / "node_modules/excluded-link");
    fs::path script = fakeRclone(home.scratch(), "echo '" + statsLine(1, 1, 0, 0, 10, 10) + "' >&2\n");
    rclone->locate = [script] { return script.string(); };
    BackupReport report = BackupEngine::run(source.string(), rcloneDestination("cloud:"));
    EXPECT_EQ(report.filesCopied, 1);
    EXPECT_EQ(report.filesFailed, 1);
    // The total is the one transfer plus the one link.
    EXPECT_EQ(report.filesTotal, 2);
    EXPECT_EQ(report.status, BackupStatus::completedWithErrors);
    EXPECT_EQ(report.errors, (std::vector<std::string>{"~/Projects/app/link: Operation not supported"}));
}

// The script prints stats every tenth of a second and never ends. The first progress report
// cancels the run.
TEST_F(BackupTest, RcloneCancellationTerminatesTheProgram) {
    writeFile(source / "a.txt", 10);
    std::string body = "while true; do echo '" + statsLine(1, 9, 0, 0, 1, 9) + "' >&2; sleep 0.1; done\n";
    fs::path script = fakeRclone(home.scratch(), body);
    rclone->locate = [script] { return script.string(); };
    auto cancel = std::make_shared<CancelToken>();
    auto started = std::chrono::steady_clock::now();
    BackupReport report = BackupEngine::run(source.string(), rcloneDestination("cloud:"), BackupOptions(), cancel,
                                            [&](const BackupProgress&) { cancel->cancel(); });
    // The program is ended quickly after the stop, well within five seconds, and the stop fails no
    // file.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_EQ(report.status, BackupStatus::cancelled);
    EXPECT_TRUE(report.summary.ends_with(" (cancelled)"));
    EXPECT_EQ(report.filesFailed, 0) << "the stop asked for fails no file";
}

// Runs only where rclone is installed, with a remote defined through environment variables that
// aliases a scratch folder.
TEST_F(BackupTest, RealRcloneCopiesToALocalRemoteAndChecksTheCopy) {
    if (!Shell::which("rclone")) GTEST_SKIP() << "rclone is not installed";
    fs::path remoteFolder = home.scratch() / "remote";
    fs::create_directories(remoteFolder);
    ScopedEnv type("RCLONE_CONFIG_TESTREMOTE_TYPE", "alias");
    ScopedEnv where("RCLONE_CONFIG_TESTREMOTE_REMOTE", remoteFolder.string());
    // RCLONE_CONFIG names a file in scratch, so no configuration outside the test is read.
    ScopedEnv config("RCLONE_CONFIG", (home.scratch() / "rclone.conf").string());

    writeFile(source / "a.txt", 1000);
    writeFile(source / "sub/b.txt", 2000);
    writeFile(source / "node_modules/c.js", 10);
    BackupReport first = BackupEngine::run(source.string(), rcloneDestination("testremote:"));
    EXPECT_EQ(first.status, BackupStatus::ok) << first.summary;
    EXPECT_EQ(first.filesCopied, 2);
    fs::path landed = remoteFolder / BackupEngine::relativeTarget(source.string());
    EXPECT_EQ(fs::file_size(landed / "sub/b.txt"), 2000u);
    EXPECT_FALSE(fs::exists(landed / "node_modules"));

    BackupReport second = BackupEngine::run(source.string(), rcloneDestination("testremote:"));
    EXPECT_EQ(second.filesCopied, 0);
    EXPECT_EQ(second.filesSkipped, 2);

    // The source still has node_modules, which the copy left out, so verification fails. Once that
    // folder is gone it passes, and a file at the remote changed to 1999 bytes makes it fail
    // again.
    EXPECT_FALSE(BackupEngine::verifyRclone(source.string(), first.target)) << "node_modules never reached it";
    fs::remove_all(source / "node_modules");
    EXPECT_TRUE(BackupEngine::verifyRclone(source.string(), first.target));
    writeFile(landed / "sub/b.txt", 1999);
    EXPECT_FALSE(BackupEngine::verifyRclone(source.string(), first.target));
}
