// What an offload archived is the only copy once the Trash is emptied: no
// later backup or offload, from this home or another of the same computer,
// may replace it; and no two sources share one place in the layout.
#include <fstream>

#include "TestDestinations.hpp"
#include "TestSupport.hpp"
#include "backup/Archive.hpp"
#include "backup/Backup.hpp"
#include "platform/Host.hpp"
#include "platform/ProgramSearch.hpp"
#include "platform/Trash.hpp"

using namespace testing_support;

namespace {

class OffloadArchiveTest : public HomeTest {
protected:
    fs::path drive = home.scratch() / "drive";
    BackupDestination destination = folderDestination(drive);
    ScopedHooks<Archive::Hooks> archive;

    void SetUp() override {
        fs::create_directories(drive);
        archive->ignoresCase = [](const std::string&) { return false; };
    }
    fs::path copyOf(const fs::path& source) const { return drive / BackupEngine::relativeTarget(source.string()); }

    /// Offloads `source` and empties the Trash, as the offload's message advises.
    void offloadAndEmptyTrash(const fs::path& source) {
        OffloadReport offloaded = BackupEngine::offload(source.string(), destination, false);
        // An ASSERT failure here ends only this helper; the calling test keeps running, so later
        // checks in it may also fail.
        ASSERT_TRUE(offloaded.sourceTrashed) << offloaded.message;
        // Emptying the Trash removes the local original, so the copy at the destination becomes
        // the only one, which is the condition every test here relies on.
        fs::remove_all(Trash::filesFolder());
    }
};

// The expected last line of a report summary; the leading newline is there because the conflict is
// appended as its own line after the summary's earlier text.
std::string conflictLine(const std::string& path) {
    return "\nConflict: " + path +
           " wasn’t copied; its place at the destination holds an offloaded file’s archive, which was kept.";
}

}  // namespace

TEST_F(OffloadArchiveTest, NoLaterStepReplacesWhatAnOffloadArchived) {
    // One way of writing over the archived path after the offload; each step runs against a fresh
    // drive holding only that archive.
    struct Step {
        std::string name;
        /// Backs up or offloads the new file at the archived path; the report of its backup.
        std::function<BackupReport(const fs::path& file)> run;
        /// Whether the step's run is in this home's history.
        bool inThisHistory = true;
    };
    // Four steps: the first three run in this home, so their reports must also reach its history;
    // the fourth runs in another home and skips that check.
    const std::vector<Step> steps = {
        {"a backup of the file", [&](const fs::path& file) { return BackupEngine::run(file.string(), destination); }},
        {"a backup of its folder",
         [&](const fs::path& file) { return BackupEngine::run(file.parent_path().string(), destination); }},
        {"an offload of the file",
         [&](const fs::path& file) {
             // The offload of a path whose place holds an archive must neither trash the local
             // file nor replace the archive, so only its backup report is passed on.
             OffloadReport report = BackupEngine::offload(file.string(), destination, false);
             EXPECT_FALSE(report.sourceTrashed);
             EXPECT_TRUE(fs::exists(file)) << "the local file stays";
             return report.backup;
         }},
        {"another home's backup on a computer of the same name",
         [&](const fs::path&) {
             // A second home with the same relative path; on a computer of the same name its
             // target matches the archived copy's place, so it must hit the same conflict.
             ScopedHome other;
             const fs::path file = other.path("Documents/report.txt");
             writeText(file, "Bob's own report");
             return BackupEngine::run(file.string(), destination);
         },
         false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // Recreating the drive drops the previous step's archive and records, so each step sees
        // exactly one offload.
        fs::remove_all(drive);
        fs::create_directories(drive);
        const fs::path file = home.path("Documents/report.txt");
        writeText(file, "ORIGINAL v1");
        offloadAndEmptyTrash(file);
        // New, unrelated content under the archived name; any step that copied it would overwrite
        // the only copy of "ORIGINAL v1".
        writeText(file, "NEW unrelated");

        BackupReport report = step.run(file);
        EXPECT_EQ(readText(copyOf(file)), "ORIGINAL v1");
        // The refused copy turns the run into completedWithErrors rather than ok.
        EXPECT_EQ(report.status, BackupStatus::completedWithErrors);
        // The conflict is reported once, with the path written relative to the home as "~/…".
        EXPECT_EQ(report.conflicts, std::vector<std::string>{"~/Documents/report.txt"});
        EXPECT_TRUE(report.summary.ends_with(conflictLine("~/Documents/report.txt"))) << report.summary;
        if (step.inThisHistory) {
            // The history's first entry is expected to be this run, and its summary must match the
            // report's, including the conflict line.
            EXPECT_EQ(summaryText(BackupHistory::load().front()), report.summary) << "the history keeps the conflict";
        }
        fs::remove(file);
    }
}

TEST_F(OffloadArchiveTest, EachOffloadKeepsARecordOfItsOwn) {
    // Two offloads of one folder's files: neither record may cost the other's entries.
    const fs::path first = home.path("Projects/a/notes.txt"), second = home.path("Projects/b/data.txt");
    writeText(first, "first");
    writeText(second, "second");
    offloadAndEmptyTrash(first);
    offloadAndEmptyTrash(second);
    // Offload records are kept per computer name under ".offloads"; two entries show the second
    // offload added a record rather than overwriting the first.
    const fs::path records = drive / "Ostrevane Backups/.offloads" / Host::computerName();
    EXPECT_EQ(entriesOf(records).size(), 2u);

    writeText(first, "rewritten");
    writeText(second, "rewritten");
    // One backup of the common parent reaches both archived files; both are refused and listed in
    // the order a, then b.
    BackupReport report = BackupEngine::run(home.path("Projects").string(), destination);
    EXPECT_EQ(readText(copyOf(first)), "first");
    EXPECT_EQ(readText(copyOf(second)), "second");
    EXPECT_EQ(report.conflicts, (std::vector<std::string>{"~/Projects/a/notes.txt", "~/Projects/b/data.txt"}));
}

TEST_F(OffloadArchiveTest, ChangedFilesStillReplaceTheirCopiesWhenNoOffloadArchivedThem) {
    // Offloaded once and put back by hand (so unchanged): still current, no conflict.
    const fs::path restored = home.path("Projects/kept.txt"), plain = home.path("Projects/plain.txt");
    writeText(restored, "kept");
    offloadAndEmptyTrash(restored);
    // The restored file gets the same text it was archived with, so it counts as unchanged and
    // needs no copy or conflict.
    writeText(restored, "kept");
    writeText(plain, "v1");
    // A plain backup leaves an ordinary copy, not an archive, so the later "version 2" may replace
    // it.
    ASSERT_EQ(BackupEngine::run(plain.string(), destination).status, BackupStatus::ok);
    writeText(plain, "version 2");

    BackupReport report = BackupEngine::run(home.path("Projects").string(), destination);
    EXPECT_EQ(report.status, BackupStatus::ok) << report.summary;
    // conflicts is an optional; with none it must be absent, not an empty list.
    EXPECT_FALSE(report.conflicts.has_value());
    EXPECT_EQ(readText(copyOf(plain)), "version 2");
    EXPECT_EQ(readText(copyOf(restored)), "kept");
}

TEST_F(OffloadArchiveTest, TwoSourcesNeverShareOnePlace) {
    struct Case {
        std::string source;  // below the home
        bool ignoringCase;
        std::string other;  // the source whose place it would take; empty: none
    };
    // Per the expected messages, ~/Home takes the place of the home's own backup (~), and
    // ~/_root/x that of /x; with case ignored, "home" and "_ROOT/x" collide too, while "Homework"
    // never does, and neither does case-exact "home".
    const std::vector<Case> cases = {
        {"Home", false, "~"},     {"Home/thesis", false, "~/thesis"},
        {"_root/x", false, "/x"}, {"home", false, ""},
        {"home", true, "~"},      {"_ROOT/x", true, "/x"},
        {"Homework", true, ""},
    };
    for (const auto& [source, ignoringCase, other] : cases) {
        SCOPED_TRACE(source);
        archive->ignoresCase = [ignoringCase](const std::string&) { return ignoringCase; };
        const fs::path path = home.path(source);
        writeText(path / "thesis.txt", "x");
        // messageOf yields the thrown error's text, or "(no error)" when the run throws none.
        const std::string message = messageOf([&] { BackupEngine::run(path.string(), destination); });
        const std::string expected =
            other.empty() ? "(no error)"
                          : "~/" + source + " would take the same place at the destination as the backup of " + other +
                                ", and each would overwrite the other; rename it or move it elsewhere before backing "
                                "it up.";
        EXPECT_EQ(message, expected);
        if (!other.empty()) {
            // An offload is refused with the same message before anything is copied, and the local
            // file stays.
            EXPECT_EQ(messageOf([&] { BackupEngine::offload(path.string(), destination, false); }), expected);
            EXPECT_TRUE(fs::exists(path / "thesis.txt"));
            EXPECT_FALSE(fs::exists(drive / "Ostrevane Backups")) << "nothing is copied";
        }
        fs::remove_all(path);
        // Both the source and the whole backup tree are removed so the next case starts with no
        // earlier copy in its way.
        fs::remove_all(drive / "Ostrevane Backups");
    }
}

TEST_F(OffloadArchiveTest, ADriveThatIgnoresCaseIsKnownByItsFileSystem) {
    // Puts back the predicate in force before the fixture's override, so case handling is decided
    // from the mount table set below.
    archive->ignoresCase = archive.previous().ignoresCase;
    ScopedHooks<Mounts::Hooks> mounts;
    const fs::path source = home.path("home");
    writeText(source / "thesis.txt", "x");
    for (const auto& [type, ignoring] : std::vector<std::pair<std::string, bool>>{{"exfat", true},
                                                                                  {"vfat", true},
                                                                                  {"ntfs3", true},
                                                                                  {"cifs", true},
                                                                                  {"fuse.fusefat", true},
                                                                                  {"fuse.ntfs-3g", true},
                                                                                  {"fuseblk", true},
                                                                                  {"ext4", false},
                                                                                  {"fuse.sshfs", false}}) {
        SCOPED_TRACE(type);
        // A two-line mount table: the root as ext4, and the drive mounted with the file-system
        // type under test, which follows the " - " separator.
        const std::string table = "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n2 1 8:17 / " + drive.string() + " rw - " + type +
                                  " /dev/sdb1 rw\n";
        mounts->readTable = [table] { return std::optional<std::string>(table); };
        const std::string message = messageOf([&] { BackupEngine::run(source.string(), destination); });
        // Only types marked true make ~/home collide with ~; for the others the run raises no such
        // message.
        EXPECT_EQ(message.starts_with("~/home would take the same place at the destination as the backup of ~,"),
                  ignoring)
            << message;
    }
}

TEST_F(OffloadArchiveTest, ThroughRcloneTheArchiveIsKeptToo) {
    if (!Shell::which("rclone")) GTEST_SKIP() << "rclone is not installed";
    const fs::path remoteFolder = home.scratch() / "remote";
    fs::create_directories(remoteFolder);
    // These variables define a remote "testremote" as an alias of remoteFolder, and RCLONE_CONFIG
    // points at a scratch file so no other configuration is read.
    ScopedEnv type("RCLONE_CONFIG_TESTREMOTE_TYPE", "alias");
    ScopedEnv where("RCLONE_CONFIG_TESTREMOTE_REMOTE", remoteFolder.string());
    ScopedEnv config("RCLONE_CONFIG", (home.scratch() / "rclone.conf").string());
    BackupDestination remote;
    remote.id = "rclone:testremote";
    remote.kind = DestinationKind::rclone;
    remote.name = "rclone · testremote";
    remote.rcloneRemote = "testremote:";
    remote.available = true;

    const fs::path folder = home.path("Projects/p1"), file = folder / "report.txt";
    writeText(file, "ORIGINAL v1");
    writeText(folder / "other.txt", "other");
    // Offloading the whole folder archives both report.txt and other.txt at once.
    OffloadReport offloaded = BackupEngine::offload(folder.string(), remote, false);
    ASSERT_TRUE(offloaded.sourceTrashed) << offloaded.message;
    fs::remove_all(Trash::filesFolder());
    writeText(file, "NEW unrelated");
    writeText(folder / "fresh.txt", "fresh");

    // The file is backed up first, then its folder; both reach the archived report.txt, but only
    // the folder run also copies fresh.txt.
    for (const fs::path& source : {file, folder}) {
        SCOPED_TRACE(source.string());
        BackupReport report = BackupEngine::run(source.string(), remote);
        const fs::path landed = remoteFolder / BackupEngine::relativeTarget(folder.string());
        EXPECT_EQ(readText(landed / "report.txt"), "ORIGINAL v1");
        EXPECT_EQ(report.status, BackupStatus::completedWithErrors);
        EXPECT_EQ(report.conflicts, std::vector<std::string>{"~/Projects/p1/report.txt"});
        // After the file-only run fresh.txt is still missing; after the folder run it must be
        // there.
        EXPECT_EQ(fs::exists(landed / "fresh.txt"), source == folder) << "the rest is copied";
    }
}

TEST_F(OffloadArchiveTest, TheComputerNameOfTheStartServesTheWholeOffload) {
    // The name follows the network and changes while the copy is checked.
    const fs::path machineInfo = sealedRoot() / "etc/machine-info";
    // The computer name comes from PRETTY_HOSTNAME in the sealed machine's machine-info; it starts
    // as "Before".
    writeText(machineInfo, "PRETTY_HOSTNAME=\"Before\"\n");
    const fs::path file = home.path("Projects/notes.txt");
    writeText(file, "notes");
    ScopedHooks<Backup::Hooks> renamed;
    // This hook fires while the copy is being checked; renaming the computer there tests that the
    // name read at the start is used throughout.
    renamed->readAttributes = [&](const std::string&) {
        writeText(machineInfo, "PRETTY_HOSTNAME=\"After\"\n");
        return 0;
    };
    OffloadReport report = BackupEngine::offload(file.string(), destination, false);
    // Removing etc keeps the renamed computer from leaking into later tests.
    fs::remove_all(sealedRoot() / "etc");
    EXPECT_TRUE(report.sourceTrashed) << report.message;
    const fs::path backups = drive / "Ostrevane Backups";
    // Neither a folder nor a record named "After" may appear; the copy and its record both stay
    // under "Before".
    EXPECT_EQ(entriesOf(backups), (std::vector<std::string>{".offloads", "Before"}));
    const auto records = entriesOf(backups / ".offloads/Before");
    ASSERT_EQ(records.size(), 1u);
    // The record names the archived copy by its path under the starting computer name.
    EXPECT_NE(
        readText(backups / ".offloads/Before" / records[0]).find("\"Ostrevane Backups/Before/Projects/notes.txt\""),
        std::string::npos);
}

TEST_F(OffloadArchiveTest, ARecordLeftBeforeTheMoveKeepsOnlyTheFilesThatLeft) {
    // An offload killed between its record and the move leaves the record
    // behind, and its source, none of which left.
    const fs::path stayed = home.path("Projects/stayed.txt"), left = home.path("Projects/left.txt"),
                   saved = home.path("Projects/saved.txt");
    writeText(stayed, "stayed");
    writeText(left, "left");
    writeText(saved, "saved");
    const fs::path records = drive / "Ostrevane Backups/.offloads" / Host::computerName();
    // Leaves a record behind as if the offload were killed before moving its source; the helper is
    // given the records folder and a scratch folder to set things aside in.
    ASSERT_TRUE(offloadStoppedBeforeItsMove(home.path("Projects"), destination, records, home.scratch() / "aside"));

    // One file is edited in place, one goes its own way and another takes
    // its name, one is saved as an editor saves: written beside, renamed over.
    fs::rename(left, home.scratch() / "moved.txt");
    writeText(left, "another left");
    writeText(stayed, "stayed, edited");
    // Written beside and renamed over, as an editor saves, so saved.txt is a new file under the
    // old name.
    writeText(home.path("Projects/.saved.txt.new"), "saved again");
    fs::rename(home.path("Projects/.saved.txt.new"), saved);
    BackupReport report = BackupEngine::run(home.path("Projects").string(), destination);
    // None of these files left the home, so the stale record must cause no conflict and every new
    // text must be copied.
    EXPECT_EQ(report.status, BackupStatus::ok) << report.summary;
    EXPECT_EQ(readText(copyOf(stayed)), "stayed, edited");
    EXPECT_EQ(readText(copyOf(left)), "another left");
    EXPECT_EQ(readText(copyOf(saved)), "saved again");
}
