// The offload (back up, verify, then move the source to the Trash), the two
// verifications, and the release of iCloud local copies through its hooks.
#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <set>

#include "TestDestinations.hpp"
#include "TestSupport.hpp"
#include "backup/Backup.hpp"
#include "config/Rclone.hpp"
#include "platform/FileReading.hpp"
#include "platform/Host.hpp"
#include "platform/ICloud.hpp"
#include "platform/Trash.hpp"
#include "scan/ScanStore.hpp"
#include "scan/Scanner.hpp"

using namespace testing_support;

namespace {

// Fixture for the offload tests: a source folder under the test home, a plain folder destination
// in the scratch area, and hook holders through which each test injects faults, reads and the
// rclone program. Expected paths are derived from target() and trashed(), so they follow the
// engine's layout rather than restating it.
class OffloadTest : public HomeTest {
protected:
    // Lies under Projects, which the engine accepts, unlike the home folder or Documents. Its last
    // name, "old", is the name trashed("old") looks for.
    fs::path source = home.path("Projects/old");
    fs::path drive = home.scratch() / "drive";
    // Built from drive when the fixture is constructed. SetUp creates the folder itself before any
    // test copies into it.
    BackupDestination destination = folderDestination(drive);
    ScopedHooks<FileReading::Hooks> reading;
    ScopedHooks<Rclone::Hooks> rclone;
    ScopedHooks<Backup::Hooks> faults;

    // 5010 bytes in all. An offload copies report.txt (3000 bytes) and index.js (2000 bytes),
    // development folder included, and leaves out the 10-byte .DS_Store, as the dry run's count of
    // 2 shows.
    void SetUp() override {
        fs::create_directories(drive);
        writeFile(source / "report.txt", 3000);
        writeFile(source / "node_modules/dep/index.js", 2000);
        writeFile(source / ".DS_Store", 10);
    }
    // Where a backup of the source lands: the drive joined with the relative target BackupEngine
    // derives from the source path.
    fs::path target() const { return drive / BackupEngine::relativeTarget(source.string()); }
    // Items moved to the Trash land in its files folder under their own last name.
    fs::path trashed(const std::string& name) const { return fs::path(Trash::filesFolder()) / name; }
};

}  // namespace

// Both refusals come as exceptions read through messageOf. The closing checks prove they came
// before any copy or history record.
TEST_F(OffloadTest, ProtectedPlacesAreRefusedBeforeAnythingIsCopied) {
    const std::string protectedReason = "Protected folder: only its contents can be cleaned, not the folder itself";
    // "~" is expanded before the check, so the message names the real home path.
    EXPECT_EQ(messageOf([&] { BackupEngine::offload("~", destination, false); }),
              "Can’t archive " + home.home() + ": " + protectedReason);
    // Documents is refused even while it holds a file, so the refusal concerns the place, not an
    // empty folder.
    writeFile(home.path("Documents/a.txt"), 10);
    EXPECT_EQ(messageOf([&] { BackupEngine::offload(home.path("Documents").string(), destination, false); }),
              "Can’t archive " + home.home() + "/Documents: " + protectedReason);
    EXPECT_TRUE(entriesOf(drive).empty());
    EXPECT_TRUE(BackupHistory::load().empty());
}

// A dry run still sizes the source and counts what it would copy, but writes nothing: no drive
// entries, no history, and the source stays where it was.
TEST_F(OffloadTest, ADryRunCopiesNothingAndNamesTheTarget) {
    OffloadReport report = BackupEngine::offload(source.string(), destination, true);
    EXPECT_TRUE(report.dryRun);
    EXPECT_FALSE(report.verified);
    EXPECT_FALSE(report.sourceTrashed);
    const int64_t size = Scanner::quickSize(source.string());
    // bytes is the figure Scanner::quickSize gives, and the message shows the same figure through
    // Fmt::bytes.
    EXPECT_EQ(report.bytes, size);
    EXPECT_EQ(report.message, "Dry run: would back up to " + target().string() +
                                  ", check the copy, then move the local " + Fmt::bytes(size) + " to the Trash.");
    EXPECT_EQ(report.backup.filesCopied, 2) << "development folders are copied too, .DS_Store is not";
    EXPECT_TRUE(entriesOf(drive).empty());
    EXPECT_TRUE(BackupHistory::load().empty());
    EXPECT_TRUE(fs::exists(source / "report.txt"));
}

// The readAttributes hook answers EIO for index.js and 0 for every other path, so exactly one file
// fails and the backup step ends incomplete.
TEST_F(OffloadTest, AnIncompleteBackupLeavesTheSourceAlone) {
    faults->readAttributes = [](const std::string& path) { return path.ends_with("index.js") ? EIO : 0; };
    OffloadReport report = BackupEngine::offload(source.string(), destination, false);
    EXPECT_FALSE(report.verified);
    EXPECT_FALSE(report.sourceTrashed);
    // Here bytes is 0, unlike the dry run, which reports what would go to the Trash.
    EXPECT_EQ(report.bytes, 0);
    EXPECT_EQ(report.backup.filesFailed, 1);
    EXPECT_EQ(report.message,
              "The backup didn’t fully succeed (" + report.backup.summary + "); local files were left alone.");
    EXPECT_TRUE(fs::exists(source / "node_modules/dep/index.js"));
    // The only history entry is the backup step's; stopping before the check adds none.
    EXPECT_EQ(BackupHistory::load().size(), 1u) << "the backup step records its run";
}

// In both cases the backup reports ok, so only the check can stop the move. The source must then
// stay and nothing may reach the Trash.
TEST_F(OffloadTest, AFailedCheckLeavesTheSourceAlone) {
    const std::vector<std::pair<std::string, std::function<void()>>> failures = {
        // A folder named like an excluded file is passed over by the copy but
        // still compared by the check.
        {"an excluded name", [&] { writeFile(source / "sub/.DS_Store/inside.bin", 10); }},
        // The check reads the copies back from memory; only the flush tells
        // whether the drive stored them.
        {"a drive's write-back error", [&] { faults->flushCopies = [](const std::string&) { return EIO; }; }},
    };
    for (const auto& [failure, arrange] : failures) {
        SCOPED_TRACE(failure);
        // Declared before arrange() runs, so the hook that the flush case sets falls inside this
        // iteration's scope.
        ScopedHooks<Backup::Hooks> restored;
        arrange();
        OffloadReport report = BackupEngine::offload(source.string(), destination, false);
        EXPECT_EQ(report.backup.status, BackupStatus::ok);
        EXPECT_FALSE(report.verified);
        EXPECT_FALSE(report.sourceTrashed);
        EXPECT_EQ(report.message, "The backup finished but didn’t pass the check; local files were left alone.");
        EXPECT_TRUE(fs::exists(source / "report.txt"));
        EXPECT_FALSE(fs::exists(trashed("old")));
        // Drops the folder the first case made, so the next case fails the check for its own
        // reason only.
        fs::remove_all(source / "sub");
    }
}

// verifyLocal walks the source and compares each regular file's size with the file at the same
// place under the target. Excluded names may be missing, and extra files at the target don't
// matter.
TEST_F(OffloadTest, VerifyLocalComparesSizesOfEveryRegularFile) {
    // offloadExcludes leaves .DS_Store out, so the first check already meets a source file with no
    // copy.
    BackupEngine::run(source.string(), destination, BackupOptions(false, BackupOptions::offloadExcludes));
    EXPECT_TRUE(BackupEngine::verifyLocal(source.string(), target().string())) << ".DS_Store may be missing";
    writeFile(target() / "only-at-target.txt", 5);
    EXPECT_TRUE(BackupEngine::verifyLocal(source.string(), target().string()));

    // The copy holds 2999 bytes against the source's 3000: one byte short is enough to fail.
    writeFile(target() / "report.txt", 2999);
    EXPECT_FALSE(BackupEngine::verifyLocal(source.string(), target().string()));
    // Puts the right size back, so the next failure comes only from the missing node_modules
    // subtree.
    writeFile(target() / "report.txt", 3000);
    fs::remove_all(target() / "node_modules");
    EXPECT_FALSE(BackupEngine::verifyLocal(source.string(), target().string()));

    // A single file can be checked against a single file, not only a folder against a folder.
    EXPECT_TRUE(BackupEngine::verifyLocal((source / "report.txt").string(), (target() / "report.txt").string()));
    // A source that doesn't exist fails the check.
    EXPECT_FALSE(BackupEngine::verifyLocal((source / "nothing").string(), target().string()));
    // A folder at the target where the file should be is not the file.
    fs::create_directories(target() / "node_modules/dep/index.js");
    EXPECT_FALSE(BackupEngine::verifyLocal(source.string(), target().string()));
}

// Runs once for the file alone and once for its folder. Both paths lead to the same copy at
// target()/report.txt.
TEST_F(OffloadTest, ACopyThatDiffersInContentIsCopiedAgainBeforeTheSourceMoves) {
    // A stale copy with the size and time of the source: the backup step
    // takes it for current, so only the check can find it; it is copied
    // again, checked again, and the source goes only once it matches.
    for (const fs::path& offloaded : {source / "report.txt", source}) {
        // Written again on each pass, because the previous pass moved the source to the Trash.
        writeFile(source / "report.txt", 3000);
        BackupEngine::run(offloaded.string(), destination, BackupOptions(false, BackupOptions::offloadExcludes));
        const fs::path copy = target() / "report.txt";
        // The copy gets 'y' bytes of the same length, while the source holds the 'x' bytes the
        // last check expects.
        writeFile(copy, 3000, 'y');
        struct stat original;
        ASSERT_EQ(::stat((source / "report.txt").c_str(), &original), 0);
        // The copy's access and modification times both take the source's modification time. Size
        // and time then agree, and the backup step treats the stale copy as current.
        struct timespec times[2] = {original.st_mtim, original.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, copy.c_str(), times, 0), 0);

        OffloadReport report = BackupEngine::offload(offloaded.string(), destination, false);
        // The single file counted is the copy made again after the failed check.
        EXPECT_EQ(report.backup.filesCopied, 1) << offloaded;
        EXPECT_TRUE(report.verified) << offloaded;
        EXPECT_TRUE(report.sourceTrashed) << offloaded;
        EXPECT_EQ(readText(copy), std::string(3000, 'x'));
    }
}

// Each case ends with one history entry whose summary counts report.txt at its last size. In the
// first case 1000 bytes plus index.js's 2000 make 3 KB. In the second, index.js was already
// current, leaving 1 KB.
TEST_F(OffloadTest, AFileChangedBeforeTheCheckIsCopiedAgainAndTheOffloadCountedAsOneRun) {
    struct Case {
        const char* what;
        bool backedUpBefore;
        std::string summary;
    };
    // report.txt (3000 bytes) is rewritten to 1000 as the check starts: the
    // run copies it once more and counts its last copy only.
    for (const Case& c : {Case{"a first offload", false, "Copied 2 files (3 KB); 0 already up to date."},
                          Case{"over a backup", true, "Copied 1 file (1 KB); 1 already up to date."}}) {
        SCOPED_TRACE(c.what);
        // Removes every earlier backup on the drive, so the first case finds nothing at the
        // target.
        fs::remove_all(drive / "Ostrevane Backups");
        writeFile(source / "report.txt", 3000);
        writeFile(source / "node_modules/dep/index.js", 2000);
        // A plain run with no excludes puts both files at the target first, so the offload finds
        // index.js up to date.
        if (c.backedUpBefore) BackupEngine::run(source.string(), destination, BackupOptions(false, {}));
        // Removes the history that run wrote, so the one entry left afterwards belongs to the
        // offload.
        fs::remove(BackupHistory::filePath());
        bool rewritten = false;
        // std::exchange returns the old flag and sets it, so only the first stamp read rewrites
        // report.txt. Later reads see the 1000-byte 'z' file unchanged.
        faults->readStamp = [&](struct stat&) {
            if (!std::exchange(rewritten, true)) writeFile(source / "report.txt", 1000, 'z');
        };
        OffloadReport report = BackupEngine::offload(source.string(), destination, false);
        EXPECT_TRUE(report.sourceTrashed) << report.message;
        EXPECT_EQ(report.backup.summary, c.summary);
        const auto history = BackupHistory::load();
        ASSERT_EQ(history.size(), 1u);
        EXPECT_EQ(summaryText(history[0]), c.summary);
        // The target ends with the rewritten content, so the file was copied again after the
        // change.
        EXPECT_EQ(readText(target() / "report.txt"), std::string(1000, 'z'));
    }
}

// canOpen refuses only the copy of report.txt. Every read of it fails, so the copy made a second
// time can't pass either.
TEST_F(OffloadTest, ACopyThatStillDiffersAfterASecondCopyKeepsTheSource) {
    const std::string copy = (target() / "report.txt").string();
    reading->canOpen = [copy](const std::string& path) { return path != copy; };
    OffloadReport report = BackupEngine::offload(source.string(), destination, false);
    EXPECT_FALSE(report.verified);
    EXPECT_FALSE(report.sourceTrashed);
    EXPECT_EQ(report.message, "The backup finished but didn’t pass the check; local files were left alone.");
    // A file copied twice within one offload still gives one record.
    EXPECT_EQ(BackupHistory::load().size(), 1u) << "one entry for the copy made twice";
    EXPECT_TRUE(fs::exists(source / "report.txt"));
}

// afterCheck runs each change after the check and before the move. The offload must then put the
// moved items back, name what changed, and leave both Trash folders empty.
TEST_F(OffloadTest, ASourceChangedAfterItsCheckIsPutBackFromTheTrash) {
    // Each change lands between the check and the move. Under a coarse
    // clock (older kernels' file systems stamp with one that moves in steps;
    // here a step of a day) a rewrite of the same size keeps every stamp:
    // only its content tells.
    struct Case {
        const char* name;
        std::function<void()> change;
        std::string changed;
        bool coarseClock = false;
        bool offloadsTheFile = false;
    };
    // Keeps only whole days and drops the nanoseconds. For example, 100000 s becomes 86400 s,
    // since 100000 % 86400 is 13600.
    auto dayOf = [](struct timespec& time) { time = {time.tv_sec - time.tv_sec % 86400, 0}; };
    const Case cases[] = {
        {"appended", [&] { std::ofstream(source / "report.txt", std::ios::app) << "more"; }, "report.txt"},
        {"rewritten, time set back",
         [&] {
             struct stat before;
             ::stat((source / "report.txt").c_str(), &before);
             writeFile(source / "report.txt", 3000, 'z');
             struct timespec times[2] = {before.st_atim, before.st_mtim};
             ::utimensat(AT_FDCWD, (source / "report.txt").c_str(), times, 0);
         },
         "report.txt"},
        {"a new file", [&] { writeFile(source / "node_modules/new.txt", 5); }, "node_modules"},
        {"rewritten within one step of a coarse clock", [&] { writeFile(source / "report.txt", 3000, 'z'); },
         "report.txt", true},
        {"one file rewritten within one step of a coarse clock", [&] { writeFile(source / "report.txt", 3000, 'z'); },
         "report.txt", true, true},
    };
    for (const Case& c : cases) {
        // SetUp is called again because the previous case removed the source at the end of its
        // pass.
        SetUp();
        ScopedHooks<Backup::Hooks> clock;
        clock->afterCheck = c.change;
        if (c.coarseClock) {
            // With a 24-hour step and stamps cut to the day, a same-size rewrite leaves mtime and
            // ctime as they were. Only reading the content again can find it.
            clock->stampStep = [] { return std::chrono::hours(24); };
            clock->readStamp = [&](struct stat& status) {
                dayOf(status.st_mtim);
                dayOf(status.st_ctim);
            };
        }
        // The last case offloads report.txt alone, so the single-file path has to catch the same
        // change.
        const fs::path offloaded = c.offloadsTheFile ? source / "report.txt" : source;
        OffloadReport report = BackupEngine::offload(offloaded.string(), destination, false);
        EXPECT_FALSE(report.verified) << c.name;
        EXPECT_FALSE(report.sourceTrashed) << c.name;
        // For the new file, the message names the folder node_modules rather than the new file.
        EXPECT_EQ(report.message, (source / c.changed).string() +
                                      " changed after the check; the local files were put back where they were and "
                                      "nothing was archived.")
            << c.name;
        EXPECT_TRUE(fs::exists(source / "report.txt")) << c.name;
        // Both the files folder and the info folder of the Trash are empty, so putting the items
        // back left no trace of the move.
        EXPECT_TRUE(entriesOf(Trash::filesFolder()).empty()) << c.name;
        EXPECT_TRUE(entriesOf(Trash::infoFolder()).empty()) << c.name;
        fs::remove_all(source);
    }
}

// After the move, a file is read again only when its stamps fall within the clock step of its
// check. Older stamps are taken as proof the file is unchanged.
TEST_F(OffloadTest, OnlyFilesStampedWithinAStepOfTheirCheckAreReadAgainAfterTheMove) {
    // Stamps older than the clock's step prove their files unchanged: a big
    // offload of old files is read once, not twice.
    for (const bool fresh : {false, true}) {
        SetUp();
        ScopedHooks<Backup::Hooks> clock;
        if (fresh) {
            // The real stamps are seconds old, well inside a 24-hour step, so both files count as
            // fresh.
            clock->stampStep = [] { return std::chrono::hours(24); };
        } else {
            // Moves mtime and ctime a day back, beyond the default step, so no file needs reading
            // again.
            clock->readStamp = [](struct stat& status) {
                status.st_mtim.tv_sec -= 86400;
                status.st_ctim.tv_sec -= 86400;
            };
        }
        bool moving = false;
        std::set<std::string> readAgain;
        // Set once the check is done, so canOpen records only reads made after it.
        clock->afterCheck = [&] { moving = true; };
        ScopedHooks<FileReading::Hooks> reads;
        reads->canOpen = [&](const std::string& path) {
            // Only paths under the source count; reads of the copies on the drive are ignored.
            if (moving && path.starts_with(source.string())) readAgain.insert(path);
            return true;
        };
        ASSERT_TRUE(BackupEngine::offload(source.string(), destination, false).sourceTrashed) << fresh;
        // .DS_Store is missing from the expected set: the offload excludes it, so it is neither
        // copied nor compared.
        const std::set<std::string> expected = {(source / "report.txt").string(),
                                                (source / "node_modules/dep/index.js").string()};
        EXPECT_EQ(readAgain, fresh ? expected : std::set<std::string>{});
    }
}

// Wherever the cancel comes after the backup step, the source stays and no record is left in this
// computer's offloads folder. The summary is marked cancelled.
TEST_F(OffloadTest, ACancelBeforeTheMoveLeavesTheSourceAndNoRecord) {
    // Twenty more files give the check enough to read that reading on after the cancel would show
    // in the count of opens.
    for (int index = 0; index < 20; ++index) writeFile(source / ("part" + std::to_string(index)), 100);
    enum class When { check, flush, beforeMove };
    for (const auto& [when, name] : {std::pair{When::check, "during the check"},
                                     {When::flush, "during the flush"},
                                     {When::beforeMove, "between the record and the move"}}) {
        SCOPED_TRACE(name);
        ScopedHooks<FileReading::Hooks> restoredReading;
        ScopedHooks<Backup::Hooks> restoredFaults;
        // Shared by the hooks and the offload, so a cancel from any hook reaches the engine.
        auto cancel = std::make_shared<CancelToken>();
        // Counts every open the check makes. In the check case the first open also cancels, so the
        // count shows whether reading went on.
        int opened = 0;
        // Only the check reads through FileReading: with the first file it opens, the cancel comes.
        reading->canOpen = [&](const std::string&) {
            ++opened;
            if (when == When::check) cancel->cancel();
            return true;
        };
        faults->flushCopies = [&](const std::string&) {
            if (when == When::flush) cancel->cancel();
            return 0;
        };
        // Cancels in every case. In the between-the-record-and-the-move case it is the only
        // cancel, coming after the check has passed.
        faults->afterCheck = [&] { cancel->cancel(); };
        OffloadReport report = BackupEngine::offload(source.string(), destination, false, cancel);
        // The backup step itself finished; the cancel only reaches the steps after it.
        EXPECT_EQ(report.backup.status, BackupStatus::ok);
        EXPECT_FALSE(report.verified);
        EXPECT_FALSE(report.sourceTrashed);
        EXPECT_TRUE(fs::exists(source / "report.txt"));
        // Even when the cancel comes after the record was written, this computer's record folder
        // ends up empty.
        EXPECT_EQ(entriesOf(drive / "Ostrevane Backups/.offloads" / Host::computerName()), std::vector<std::string>{});
        EXPECT_EQ(report.message, "The backup didn’t fully succeed (" + report.backup.summary +
                                      " (cancelled)); local files were left alone.");
        if (when == When::check) {
            // At most two opens: the one that cancelled and no more than one after it.
            EXPECT_LE(opened, 2) << "the check read on after the cancel";
        }
    }
}

// A symbolic link to the source is refused with a message naming where it leads. Nothing is copied
// and the source stays.
TEST_F(OffloadTest, ALinkIsRefusedNamingWhereItLeads) {
    fs::create_symlink(source, home.path("Projects/link"));
    EXPECT_EQ(messageOf([&] { BackupEngine::offload(home.path("Projects/link").string(), destination, false); }),
              "Can’t archive " + home.path("Projects/link").string() + ": It’s a symbolic link to " + source.string() +
                  "; archive the place it leads to instead");
    EXPECT_TRUE(entriesOf(drive).empty());
    EXPECT_TRUE(fs::exists(source / "report.txt"));
}

// A full offload: copy, check, then move to the Trash. The report's bytes match the quick size
// taken before the move.
TEST_F(OffloadTest, ASuccessfulOffloadMovesTheSourceToTheTrash) {
    const int64_t size = Scanner::quickSize(source.string());
    OffloadReport report = BackupEngine::offload(source.string(), destination, false);
    EXPECT_TRUE(report.verified);
    EXPECT_TRUE(report.sourceTrashed);
    EXPECT_FALSE(report.dryRun);
    EXPECT_EQ(report.bytes, size);
    EXPECT_EQ(report.message, "Backed up to " + target().string() + " and checked; the local copy (" +
                                  Fmt::bytes(size) + ") is in the Trash. Empty the Trash to free the space.");
    EXPECT_FALSE(fs::exists(source));
    // The source folder lands in the Trash under its own name, with its files inside.
    EXPECT_TRUE(fs::exists(trashed("old") / "report.txt"));
    EXPECT_EQ(fs::file_size(target() / "node_modules/dep/index.js"), 2000u);

    // Converting the report to JSON and back keeps its fields. The backup status is written as the
    // string "ok".
    json document = report;
    EXPECT_EQ(document["backup"]["status"], "ok");
    EXPECT_EQ(document.get<OffloadReport>().message, report.message);
}

// Item names, and in one case the destination folder's name, carry a single high byte that is no
// valid UTF-8. The check must read each copy at the exact path it was written to.
TEST_F(OffloadTest, NamesThatAreNotUTF8AreCheckedWhereTheyWereCopied) {
    struct Case {
        std::string name;
        bool folder;
        std::string drive;
    };
    const std::vector<Case> cases = {
        {"caf\xe9", true, "drive"},
        {"caf\xe9.txt", false, "drive"},
        {"plain", true, "dr\xefve"},
    };
    for (const auto& [name, folder, driveName] : cases) {
        // The trace text passes through replacingInvalidUTF8 so that it can be printed.
        SCOPED_TRACE(Text::replacingInvalidUTF8(name + " into " + driveName));
        const fs::path item = home.path(name);
        // A folder case puts a 100-byte file inside the folder; a file case writes the item
        // itself.
        writeFile(folder ? item / "inside.txt" : item, 100, 'i');
        const fs::path into = home.scratch() / driveName;
        fs::create_directories(into);
        OffloadReport report = BackupEngine::offload(item.string(), folderDestination(into), false);
        EXPECT_TRUE(report.verified) << report.message;
        EXPECT_TRUE(report.sourceTrashed);
        EXPECT_FALSE(fs::exists(item));
        // Computed from the item's raw path the same way the engine places the copy.
        const fs::path copy = into / BackupEngine::relativeTarget(item.string());
        EXPECT_EQ(readText(folder ? copy / "inside.txt" : copy), std::string(100, 'i'));
    }
}

// An iCloud destination adds a note after the usual message. The copy in iCloud Drive still takes
// local space until it is uploaded and evicted.
TEST_F(OffloadTest, AnOffloadIntoICloudDriveAddsTheEvictNote) {
    OffloadReport report = BackupEngine::offload(source.string(),
                                                 folderDestination(drive, "Drive", DestinationKind::icloud), false);
    ASSERT_TRUE(report.sourceTrashed);
    EXPECT_TRUE(report.message.ends_with(
        "Empty the Trash to free the space. The backup in iCloud Drive still uses local space; once it’s uploaded, "
        "release the local copy with evict."))
        << report.message;
}

TEST_F(OffloadTest, ThroughRcloneTheSourceGoesOnlyAfterACleanCopyAndCheck) {
    // A shell script in rclone's place. "check" exits with CHECK_STATUS. lsjson with --dirs-only
    // lists the two folders, a listing of the offload records is empty, and any other lsjson lists
    // both files with their sizes. Every other command, copy included, exits 0 without doing
    // anything.
    fs::path script = home.scratch() / "rclone";
    // The records' listing is empty; the listings of the copy hold every
    // folder and every file of the source.
    writeText(script,
              "#!/bin/sh\n[ \"$1\" = check ] && exit \"$CHECK_STATUS\"\n"
              "[ \"$1\" = lsjson ] && case \"$*\" in *--dirs-only*) "
              "echo '[{\"Path\":\"node_modules\"},{\"Path\":\"node_modules/dep\"}]';; *.offloads*) echo '[]';; "
              "*) echo '[{\"Path\":\"report.txt\",\"Size\":3000,\"ModTime\":\"2026-01-01T00:00:00Z\"},"
              "{\"Path\":\"node_modules/dep/index.js\",\"Size\":2000,\"ModTime\":\"2026-01-01T00:00:00Z\"}]';; "
              "esac\nexit 0\n");
    fs::permissions(script, fs::perms::owner_all);
    // The locate hook returns the script's path, so the engine runs it as rclone.
    rclone->locate = [script] { return script.string(); };

    {
        // A failing check: the copy reports ok, but the offload stops short of the move.
        ScopedEnv checkFails("CHECK_STATUS", "1");
        OffloadReport report = BackupEngine::offload(source.string(), rcloneDestination("cloud:"), false);
        EXPECT_EQ(report.backup.status, BackupStatus::ok);
        EXPECT_FALSE(report.verified);
        EXPECT_TRUE(fs::exists(source));
    }
    {
        // rclone would skip the link without a word, and its check would pass.
        ScopedEnv checkPasses("CHECK_STATUS", "0");
        // A relative link to report.txt inside the source. The run ends completedWithErrors and
        // the source stays, even though the check passes.
        fs::create_symlink("report.txt", source / "link");
        OffloadReport report = BackupEngine::offload(source.string(), rcloneDestination("cloud:"), false);
        EXPECT_EQ(report.backup.status, BackupStatus::completedWithErrors);
        EXPECT_FALSE(report.sourceTrashed);
        EXPECT_TRUE(fs::exists(source / "link"));
        fs::remove(source / "link");

        // With the link gone, the same script gives a clean copy and a passing check, so the
        // source goes to the Trash.
        OffloadReport clean = BackupEngine::offload(source.string(), rcloneDestination("cloud:"), false);
        EXPECT_TRUE(clean.verified);
        EXPECT_TRUE(clean.sourceTrashed);
        EXPECT_FALSE(fs::exists(source));
    }

    // With no rclone to locate, verifyRclone answers false and an offload throws "rclone not
    // found.". The source is created again first because the clean offload moved it away.
    rclone->locate = [] { return std::nullopt; };
    fs::create_directories(source);
    EXPECT_FALSE(BackupEngine::verifyRclone(source.string(), "cloud:x"));
    EXPECT_TRUE(messageOf([&] {
                    BackupEngine::offload(source.string(), rcloneDestination("cloud:"), false);
                }).starts_with("rclone not found."));
    EXPECT_TRUE(fs::exists(source));
}

TEST_F(OffloadTest, ThroughRcloneAFileRewrittenAfterItsUploadStaysInPlace) {
    // This rclone's check passes whatever it finds, as one blind to content
    // would pass a rewrite of the same size after the file went up.
    fs::path script = home.scratch() / "rclone";
    // lsjson answers with an empty list, and everything but copy exits 0. copy takes its second
    // argument (or report.txt inside it, when that is a folder), waits 50 ms, then overwrites that
    // source file with 3000 zero bytes, the same size as before.
    writeText(
        script,
        "#!/bin/sh\n[ \"$1\" = lsjson ] && echo '[]'\n[ \"$1\" = copy ] || exit 0\nfile=\"$2\"\n[ -d \"$file\" ] && file=\"$file/report.txt\"\n"
        "sleep 0.05\nhead -c 3000 /dev/zero > \"$file\"\n");
    fs::permissions(script, fs::perms::owner_all);
    rclone->locate = [script] { return script.string(); };
    // What head -c 3000 /dev/zero writes.
    const std::string rewritten(3000, '\0');

    // Runs for the folder and for the file alone. Each pass writes report.txt back, so the offload
    // starts from the original content.
    for (const fs::path& offloaded : {source, source / "report.txt"}) {
        SCOPED_TRACE(offloaded.string());
        writeFile(source / "report.txt", 3000);
        OffloadReport report = BackupEngine::offload(offloaded.string(), rcloneDestination("cloud:"), false);
        EXPECT_EQ(report.backup.status, BackupStatus::ok);
        EXPECT_FALSE(report.sourceTrashed) << report.message;
        // The source still holds the zeros the script wrote, so nothing was moved or put back over
        // them.
        EXPECT_TRUE(readText(source / "report.txt") == rewritten) << "the rewritten file is not in place";
    }
}

// Uses the installed rclone. Its two remotes are defined through rclone's
// RCLONE_CONFIG_<NAME>_<KEY> environment variables, with the config file path in the scratch area.
TEST_F(OffloadTest, RealRcloneOffloadToALocalRemote) {
    if (!Shell::which("rclone")) GTEST_SKIP() << "rclone is not installed";
    const fs::path remoteFolder = home.scratch() / "remote";
    ScopedEnv config("RCLONE_CONFIG", (home.scratch() / "rclone.conf").string());
    // A remote of rclone's local type has its paths relative to the folder
    // rclone runs in, this process's; an alias has them below its folder.
    ScopedEnv relativeType("RCLONE_CONFIG_CLOUD_TYPE", "local");
    ScopedEnv aliasType("RCLONE_CONFIG_ROOTED_TYPE", "alias");
    ScopedEnv where("RCLONE_CONFIG_ROOTED_REMOTE", remoteFolder.string());
    for (const std::string remote : {"cloud:", "rooted:"}) {
        SCOPED_TRACE(remote);
        fs::remove_all(remoteFolder);
        fs::create_directories(remoteFolder);
        writeFile(source / "report.txt", 3000);
        writeFile(source / "node_modules/dep/index.js", 2000);
        const fs::path previous = fs::current_path();
        // The local-type remote resolves paths from the current folder, so the process moves into
        // remoteFolder for the offload and returns afterwards.
        fs::current_path(remoteFolder);
        OffloadReport report = BackupEngine::offload(source.string(), rcloneDestination(remote), false);
        fs::current_path(previous);
        EXPECT_TRUE(report.verified) << report.backup.summary;
        EXPECT_TRUE(report.sourceTrashed) << report.message;
        // Two files, 3000 + 2000 = 5000 bytes; .DS_Store is excluded.
        EXPECT_EQ(report.backup.filesCopied, 2);
        EXPECT_EQ(report.backup.bytesCopied, 5000);
        const fs::path backups = remoteFolder / "Ostrevane Backups";
        // The remote's root holds only the backups folder, which contains both the copy and the
        // offload record.
        EXPECT_EQ(entriesOf(remoteFolder), std::vector<std::string>{"Ostrevane Backups"});
        EXPECT_EQ(entriesOf(backups / ".offloads" / Host::computerName()).size(), 1u) << "the record";
        fs::path landed = remoteFolder / BackupEngine::relativeTarget(source.string());
        EXPECT_EQ(fs::file_size(landed / "node_modules/dep/index.js"), 2000u);
        // Empties the Trash's files folder, where this pass's source went, before the next remote.
        fs::remove_all(Trash::filesFolder());
    }
}

// A single file is offloaded through an alias remote. The copy lands under the file's own relative
// target, while verifyRclone compares the file with its parent folder's place on the remote.
TEST_F(OffloadTest, RealRcloneOffloadOfASingleFile) {
    if (!Shell::which("rclone")) GTEST_SKIP() << "rclone is not installed";
    fs::path remoteFolder = home.scratch() / "remote";
    fs::create_directories(remoteFolder);
    ScopedEnv type("RCLONE_CONFIG_FILEREMOTE_TYPE", "alias");
    ScopedEnv where("RCLONE_CONFIG_FILEREMOTE_REMOTE", remoteFolder.string());
    ScopedEnv config("RCLONE_CONFIG", (home.scratch() / "rclone.conf").string());
    BackupDestination remote = rcloneDestination("cloud:");
    // Starts from the destination rcloneDestination builds for cloud: and swaps only its remote
    // for the alias.
    remote.rcloneRemote = "fileremote:";

    fs::path file = source / "report.txt";
    fs::path landed = remoteFolder / BackupEngine::relativeTarget(file.string());
    BackupEngine::run(file.string(), remote);
    ASSERT_EQ(fs::file_size(landed), 3000u);
    const std::string folder = "fileremote:" + BackupEngine::relativeTarget(source.string());
    EXPECT_TRUE(BackupEngine::verifyRclone(file.string(), folder));
    // A copy one byte short must fail the check.
    writeFile(landed, 2999);
    EXPECT_FALSE(BackupEngine::verifyRclone(file.string(), folder));

    // The offload copies the file again, since its size at the remote differs, then checks it and
    // moves it to the Trash.
    OffloadReport report = BackupEngine::offload(file.string(), remote, false);
    EXPECT_TRUE(report.verified) << report.message;
    EXPECT_TRUE(report.sourceTrashed);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(fs::file_size(landed), 3000u);
}

// Evict

namespace {

// An iCloud Drive folder under the test home with five files: two uploaded, one pending, one empty
// file reported as cloud-only, and one whose eviction is refused in the test that hooks it.
class EvictTest : public HomeTest {
protected:
    fs::path drive = home.path("Library/Mobile Documents/com~apple~CloudDocs");
    void SetUp() override {
        writeFile(drive / "uploaded.txt", 100);
        writeFile(drive / "sub/also-uploaded.txt", 100);
        writeFile(drive / "pending.txt", 100);
        writeFile(drive / "cloud-only.txt", 0);
        writeFile(drive / "refuses.txt", 100);
    }
    // Asks ScanStore whether it still holds a scan of home, with an age limit of 1e9. The evict
    // tests use this to see whether an eviction dropped the cache.
    bool homeScanCached() { return ScanStore::cached(home.home(), 1e9).has_value(); }
    void storeHomeScan() { ScanStore::store(Scanner::scan(home.home()), home.home()); }
};

// Status per fixture file, by the end of its name: cloud-only is not downloaded, pending is
// downloaded but not uploaded, and every other name is uploaded and current.
ICloud::ItemStatus statusFor(const std::string& path) {
    ICloud::ItemStatus status;
    if (path.ends_with("cloud-only.txt")) {
        status.downloadingStatus = ICloud::DownloadingStatus::notDownloaded;
    } else if (path.ends_with("pending.txt")) {
        status.isUploaded = false;
        status.downloadingStatus = ICloud::DownloadingStatus::current;
    } else {
        status.isUploaded = true;
        status.downloadingStatus = ICloud::DownloadingStatus::current;
    }
    return status;
}

}  // namespace

// The one case that throws: a path that doesn't exist, named with "~" expanded.
TEST_F(EvictTest, AMissingPathIsTheOnlyError) {
    EXPECT_EQ(messageOf([&] { BackupEngine::evict("~/nowhere"); }), "Path doesn’t exist: " + home.home() + "/nowhere");
}

// On Linux no drive keeps files online-only: the message says so plainly
// rather than calling the files "not fully uploaded yet".
TEST_F(EvictTest, WithoutICloudEveryFileIsCountedAsNotHandled) {
    // A home scan is stored first, so the test can tell whether the eviction dropped it.
    storeHomeScan();
    EvictReport report = BackupEngine::evict(drive.string());
    EXPECT_EQ(report.path, drive.string());
    EXPECT_EQ(report.evicted, 0);
    // Without the iCloud hooks, nothing keeps files online-only, so all five files count as
    // failed.
    EXPECT_EQ(report.failed, 5);
    EXPECT_GE(report.freedBytes, 0);
    EXPECT_EQ(report.message,
              "No cloud drive on this computer keeps files online-only, so there are no local copies to release.");
    // Nothing was released, so the cached scan stays.
    EXPECT_TRUE(homeScanCached());
}

// Only the three files reported uploaded are asked to evict. refuses.txt answers "busy" and counts
// as failed alongside pending.txt. cloud-only.txt, already not downloaded, counts in neither
// total.
TEST_F(EvictTest, UploadedFilesAreReleasedAndTheOthersCounted) {
    std::vector<std::string> asked;
    ScopedHooks<ICloud::Hooks> hooks;
    hooks->isSignedIn = [] { return true; };
    hooks->itemStatus = statusFor;
    hooks->evict = [&](const std::string& path) -> std::optional<std::string> {
        asked.push_back(path);
        if (path.ends_with("refuses.txt")) return std::string("busy");
        return std::nullopt;
    };
    storeHomeScan();
    EvictReport report = BackupEngine::evict("~/Library/Mobile Documents/com~apple~CloudDocs");
    EXPECT_EQ(report.evicted, 2);
    EXPECT_EQ(report.failed, 2);
    EXPECT_EQ(asked.size(), 3u) << "only uploaded files are asked for";
    EXPECT_EQ(report.message,
              "Released the local copies of 2 files (still in the cloud); 2 skipped (not fully uploaded yet, or not in "
              "iCloud Drive).");
    // Two files were released, so sizes on disk changed and the home scan cache is dropped.
    EXPECT_FALSE(homeScanCached()) << "sizes on disk changed";

    // A single file gets the singular wording.
    EvictReport single = BackupEngine::evict((drive / "uploaded.txt").string());
    EXPECT_EQ(single.evicted, 1);
    EXPECT_EQ(single.message, "Released the local copy of 1 file (still in the cloud).");
    json document = single;
    EXPECT_EQ(document.get<EvictReport>().evicted, 1);
}

// Files already cloud-only have nothing to release. The result is no evictions, no failures, the
// plural "0 files" wording, and the scan cache kept.
TEST_F(EvictTest, CloudOnlyFilesCountNothingAndKeepTheScanCache) {
    ScopedHooks<ICloud::Hooks> hooks;
    hooks->isSignedIn = [] { return true; };
    hooks->itemStatus = [](const std::string&) {
        ICloud::ItemStatus status;
        status.downloadingStatus = ICloud::DownloadingStatus::notDownloaded;
        return status;
    };
    storeHomeScan();
    EvictReport report = BackupEngine::evict(drive.string());
    EXPECT_EQ(report.evicted, 0);
    EXPECT_EQ(report.failed, 0);
    EXPECT_EQ(report.message, "Released the local copies of 0 files (still in the cloud).");
    EXPECT_TRUE(homeScanCached());
}

// Paths in this tree run past PATH_MAX, yet the backup, both checks and the offload reach the
// deepest file.
TEST_F(OffloadTest, ATreeDeeperThanPathMaxIsCheckedToTheBottomAndOffloaded) {
    // 300 levels of 21 characters: paths of up to 6,600 characters.
    DeepTree deep(source, 300, "a-folder-of-21-chars-", 100);
    BackupReport backup = BackupEngine::run(source.string(), destination,
                                            BackupOptions(false, BackupOptions::offloadExcludes));
    ASSERT_EQ(backup.status, BackupStatus::ok) << backup.summary;
    EXPECT_TRUE(BackupEngine::verifyLocal(source.string(), backup.target));
    // Changing the deepest copy must make the check fail, which shows the check really compares at
    // the bottom of the tree.
    deep.growDeepestFile(backup.target);
    EXPECT_FALSE(BackupEngine::verifyLocal(source.string(), backup.target));

    OffloadReport report = BackupEngine::offload(source.string(), destination, false);
    EXPECT_TRUE(report.verified) << report.message;
    EXPECT_TRUE(report.sourceTrashed);
    removeTree(home.scratch() / "");
}
