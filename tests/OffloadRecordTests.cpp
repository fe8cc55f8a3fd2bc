// An offload's record as the offload moves on: killed at any moment, it keeps
// only files that really left, and names itself where a kill left that
// undecidable; a record that can't be withdrawn is said. And the destinations
// an offload compares and refuses: the folder it holds, never what its path
// leads to later, and no folder of an rclone mount.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TestDestinations.hpp"
#include "TestSupport.hpp"
#include "backup/Archive.hpp"
#include "backup/Backup.hpp"
#include "config/Rclone.hpp"
#include "platform/Host.hpp"
#include "platform/Trash.hpp"

using namespace testing_support;

namespace {

constexpr const char* killChildVariable = "OSTREVANE_OFFLOAD_KILL_CHILD";

/// The destination of the rclone remote `where` ("name:"), else of the folder.
BackupDestination destinationAt(const std::string& where) {
    return where.ends_with(":") ? rcloneDestination(where) : folderDestination(where);
}

class OffloadRecordTest : public HomeTest {
protected:
    fs::path file = home.path("Projects/p1/a.txt");
    fs::path drive = home.scratch() / "drive", remoteFolder = home.scratch() / "remote";
    ScopedEnv type{"RCLONE_CONFIG_LOC_TYPE", "alias"};
    ScopedEnv where{"RCLONE_CONFIG_LOC_REMOTE", remoteFolder.string()};
    ScopedEnv config{"RCLONE_CONFIG", (home.scratch() / "rclone.conf").string()};

    void SetUp() override { fs::create_directories(drive); }

    /// Offloads `source` (by default the file) in a process of its own,
    /// killed with SIGKILL at `moment`; whether the kill ended it.
    bool offloadKilled(const std::string& moment, const std::string& destination, const fs::path& offloaded = {}) {
        ScopedEnv child(killChildVariable, moment);
        ScopedEnv source("KILL_SOURCE", (offloaded.empty() ? file : offloaded).string());
        ScopedEnv to("KILL_DESTINATION", destination);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::execl("/proc/self/exe", "EngineTests", "--gtest_filter=OffloadKillChild.*", nullptr);
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }
};

}  // namespace

// Runs only as the child of the test below: offloads, and is killed the moment named.
TEST(OffloadKillChild, OffloadsUntilKilled) {
    const char* moment = std::getenv(killChildVariable);
    if (!moment) GTEST_SKIP() << "runs only inside the kill test";
    const std::string when = moment;
    ScopedHooks<Backup::Hooks> backup;
    ScopedHooks<Trash::MoveHooks> move;
    if (when == "record") backup->afterCheck = [] { ::kill(::getpid(), SIGKILL); };
    if (when == "move") move->beforeRename = [](int, const std::string&) { ::kill(::getpid(), SIGKILL); };
    if (when == "trash") move->afterRename = [](int, const std::string&) { ::kill(::getpid(), SIGKILL); };
    BackupEngine::offload(std::getenv("KILL_SOURCE"), destinationAt(std::getenv("KILL_DESTINATION")), false);
}

// Killed the moment its record lands, as the move begins, once the source is
// in the Trash, or not at all; then the file is saved as an editor saves it
// (written beside, renamed over). The next backup copies it unless its source
// really left; where that can't be told, the conflict names the record whose
// removal releases the copy.
TEST_F(OffloadRecordTest, AnOffloadKilledAtAnyMomentKeepsOnlyWhatLeft) {
    if (!Shell::which("rclone")) GTEST_SKIP() << "rclone is not installed";
    for (const auto& [moment, where] : std::vector<std::pair<std::string, std::string>>{
             {"record", drive}, {"move", drive}, {"move", "loc:"}, {"trash", drive}, {"none", drive}}) {
        SCOPED_TRACE(moment + " " + where);
        for (const fs::path& folder : {drive, remoteFolder, fs::path(Trash::homeTrash()), file.parent_path()})
            fs::remove_all(folder);
        fs::create_directories(drive);
        fs::create_directories(remoteFolder);
        writeText(file, "original");
        const BackupDestination destination = destinationAt(where);
        if (moment == "none")
            ASSERT_TRUE(BackupEngine::offload(file.string(), destination, false).sourceTrashed);
        else
            ASSERT_TRUE(offloadKilled(moment, where));
        const bool left = moment == "trash" || moment == "none", kept = moment != "record";
        EXPECT_EQ(fs::exists(file), !left);
        writeText(file.parent_path() / ".a.txt.new", "saved");
        fs::rename(file.parent_path() / ".a.txt.new", file);

        const bool remote = where.ends_with(":");
        const fs::path copy = (remote ? remoteFolder : drive) / BackupEngine::relativeTarget(file.string());
        auto backUp = [&] { return BackupEngine::run(file.parent_path().string(), destination); };
        BackupReport report = backUp();
        EXPECT_EQ(readText(copy), kept ? "original" : "saved");
        EXPECT_EQ(report.conflicts.has_value(), kept);
        EXPECT_EQ(report.unsettledConflicts.has_value(), moment == "move");
        if (left) {
            // Emptied, the Trash no longer tells that the source left.
            fs::remove_all(Trash::homeTrash());
            report = backUp();
            EXPECT_EQ(readText(copy), "original");
            EXPECT_EQ(report.unsettledConflicts.has_value(), moment == "trash");
        }
        if (!report.unsettledConflicts) continue;
        const fs::path records = (remote ? remoteFolder : drive) / "Ostrevane Backups/.offloads" / Host::computerName();
        const std::string name = entriesOf(records).front();
        const std::string record = remote ? "loc:Ostrevane Backups/.offloads/" + Host::computerName() + "/" + name
                                          : (records / name).string();
        EXPECT_EQ(report.unsettledConflicts, (std::map<std::string, std::string>{{"~/Projects/p1/a.txt", record}}));
        EXPECT_TRUE(report.summary.ends_with(
            "\nConflict: ~/Projects/p1/a.txt wasn’t copied; its place at the destination holds the copy left by an "
            "offload that was stopped while it moved its source, and whether this file left can’t be told, so the "
            "copy was kept. If it never went to the Trash, remove the record " +
            record + " and later backups will replace the copy."))
            << report.summary;
        fs::remove(records / name);
        EXPECT_EQ(backUp().status, BackupStatus::ok);
        EXPECT_EQ(readText(copy), "saved");
    }
}

// A folder moves whole: killed as it moved, while a file of it still stands
// at its place as the very file copied, none of it left, and a file saved
// over since is backed up with no conflict.
TEST_F(OffloadRecordTest, AFolderStoppedAsItMovedLeftNothingWhileAFileOfItStandsAtItsPlace) {
    if (!Shell::which("rclone")) GTEST_SKIP() << "rclone is not installed";
    const fs::path folder = file.parent_path();
    for (const std::string& where : {drive.string(), std::string("loc:")}) {
        SCOPED_TRACE(where);
        for (const fs::path& made : {drive, remoteFolder, fs::path(Trash::homeTrash()), folder}) fs::remove_all(made);
        fs::create_directories(drive);
        fs::create_directories(remoteFolder);
        writeText(file, "original");
        writeText(folder / "b.txt", "stays");
        ASSERT_TRUE(offloadKilled("move", where, folder));
        writeText(folder / ".a.txt.new", "saved");
        fs::rename(folder / ".a.txt.new", file);

        const BackupReport report = BackupEngine::run(folder.string(), destinationAt(where));
        EXPECT_EQ(report.status, BackupStatus::ok) << report.summary;
        const fs::path copy = (where.ends_with(":") ? remoteFolder : drive) /
                              BackupEngine::relativeTarget(file.string());
        EXPECT_EQ(readText(copy), "saved");
    }
}

// A record the offload couldn't take back is said, with why; as it was
// written before the move began, it keeps nothing meanwhile.
TEST_F(OffloadRecordTest, ARecordThatCantBeWithdrawnIsSaid) {
    const fs::path script = home.scratch() / "fake-rclone";
    writeText(script,
              "#!/bin/sh\ncase \"$1 $*\" in\ndeletefile*) echo 'permission denied' >&2; exit 1;;\n"
              "*.offloads*) echo '[]';;\n"
              "lsjson*) echo '[{\"Path\":\"a.txt\",\"Size\":1,\"ModTime\":\"2026-01-01T00:00:00Z\"}]';;\n"
              "esac\nexit 0\n");
    fs::permissions(script, fs::perms::owner_all);
    ScopedHooks<Rclone::Hooks> rclone;
    rclone->locate = [script] { return script.string(); };
    const fs::path records = drive / "Ostrevane Backups/.offloads" / Host::computerName();
    for (const auto& [where, record, why] : {std::tuple{drive.string(), records.string() + "/", "Not a directory"},
                                             {"cloud:", "cloud:Ostrevane Backups/.offloads/", "permission denied"}}) {
        SCOPED_TRACE(where);
        writeText(file, "a");
        auto cancel = std::make_shared<CancelToken>();
        ScopedHooks<Backup::Hooks> hooks;
        const bool folder = where == drive.string();
        hooks->afterCheck = [&] {
            cancel->cancel();
            // The records' folder is no folder by the time the record goes.
            if (!folder) return;
            fs::rename(records, home.scratch() / "aside");
            writeText(records, "");
        };
        OffloadReport report = BackupEngine::offload(file.string(), destinationAt(where), false, cancel);
        EXPECT_TRUE(fs::exists(file));
        EXPECT_NE(report.message.find(" left alone. The archive record " + record), std::string::npos);
        EXPECT_TRUE(report.message.ends_with(".checked.json couldn’t be withdrawn (" + std::string(why) +
                                             "); it can be removed by hand."))
            << report.message;
    }
}

// What is written to an rclone mount may sit in rclone's cache: the check
// would read that, and the source would go while the remote lacks it. Other
// FUSE disks are offloaded to as before.
TEST_F(OffloadRecordTest, AFolderOfAnRcloneMountTakesBackupsButNoOffloads) {
    const fs::path folder = fs::canonical(drive) / "sub";
    fs::create_directories(folder);
    writeText(file, "a");
    const std::string refused =
        "Can’t archive to " + folder.string() +
        ": it’s on an rclone mount (cloud:backups), which keeps what is written in a local cache and uploads it "
        "later, so the offload’s check would only read that cache. Backups to it still work; to archive, use the "
        "same remote as an rclone destination, where the offload checks its copies at the remote.";
    for (const auto& [type, message] : {std::pair{"fuse.rclone", refused}, {"fuse.sshfs", std::string("(no error)")}}) {
        SCOPED_TRACE(type);
        ScopedMountTable mounts({fs::canonical(drive)}, type, "cloud:backups");
        // Where it is allowed, only the dry run, which leaves the source.
        for (bool dryRun : {true, false}) {
            if (!dryRun && message == "(no error)") continue;
            EXPECT_EQ(messageOf([&] { BackupEngine::offload(file.string(), folderDestination(folder), dryRun); }),
                      message);
        }
        EXPECT_TRUE(fs::exists(file));
        EXPECT_EQ(BackupEngine::run(file.string(), folderDestination(folder)).status, BackupStatus::ok);
    }
}

// The destination's path may lead elsewhere by the time the run compares it
// with the source: the folder the run holds, and writes into, is compared.
TEST_F(OffloadRecordTest, TheDestinationComparedWithTheSourceIsTheFolderTheRunHolds) {
    const fs::path source = file.parent_path(), inside = source / "drive", link = home.scratch() / "link";
    writeText(file, "a");
    fs::create_directories(inside);
    fs::create_directory_symlink(drive, link);
    ScopedHooks<Backup::Hooks> hooks;
    hooks->openDestination = [&](const std::string& path) {
        auto leadTo = [&](const fs::path& target) {
            fs::remove(link);
            fs::create_directory_symlink(target, link);
        };
        leadTo(inside);
        const int fd = hooks.previous().openDestination(path);
        leadTo(drive);
        return fd;
    };
    const std::string loop =
        "The backup destination is inside the folder being backed up, which would copy it into "
        "itself.";
    EXPECT_EQ(messageOf([&] { BackupEngine::run(source.string(), folderDestination(link)); }), loop);
    EXPECT_EQ(messageOf([&] { BackupEngine::offload(source.string(), folderDestination(link), false); }), loop);
    EXPECT_TRUE(entriesOf(inside).empty());
    EXPECT_TRUE(fs::exists(file));
}

// A disk gives a freed inode number to the next file: a new file at an
// offloaded file's place is no source that never left, told by its birth
// time, and kept apart where the disk keeps none (sshfs, rclone mounts).
TEST_F(OffloadRecordTest, ANewFileOnTheOldInodeNumberLeavesTheArchive) {
    for (bool birthTimes : {true, false}) {
        SCOPED_TRACE(birthTimes);
        ScopedHooks<Archive::Hooks> archive;
        archive->sourceStatus = [&](int folder, const char* name, struct statx& status) {
            const int error = archive.previous().sourceStatus(folder, name, status);
            if (!birthTimes) {
                status.stx_mask &= ~STATX_BTIME;
                status.stx_btime = {};
            }
            status.stx_ino = 7;
            return error;
        };
        writeText(file, "archived");
        ASSERT_TRUE(BackupEngine::offload(file.string(), folderDestination(drive), false).sourceTrashed);
        fs::remove_all(Trash::homeTrash());
        writeText(file, "new");
        BackupReport report = BackupEngine::run(file.string(), folderDestination(drive));
        EXPECT_EQ(report.conflicts, std::vector<std::string>{"~/Projects/p1/a.txt"});
        EXPECT_EQ(readText(drive / BackupEngine::relativeTarget(file.string())), "archived");
        fs::remove_all(drive / "Ostrevane Backups");
    }
}
