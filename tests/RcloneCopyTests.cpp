// What a copy to an rclone remote holds, with the real program and a remote
// of its alias type in the scratch machine: the names left out are names,
// and an offload trashes its source only when every folder of it arrived.
#include <sys/stat.h>

#include <fstream>

#include "TestDestinations.hpp"
#include "TestSupport.hpp"
#include "backup/Backup.hpp"
#include "config/Rclone.hpp"
#include "platform/FileReading.hpp"
#include "platform/Host.hpp"
#include "platform/Trash.hpp"

using namespace testing_support;

namespace {

// Fixture for copies to an rclone alias remote named loc. It is defined through rclone's
// environment variables and stores into remoteFolder, while drive is a plain folder destination.
// SetUp skips the test when rclone isn't installed.
class RcloneCopyTest : public HomeTest {
protected:
    fs::path source = home.path("Projects/p1");
    fs::path remoteFolder = home.scratch() / "remote";
    fs::path drive = home.scratch() / "drive";
    ScopedEnv type{"RCLONE_CONFIG_LOC_TYPE", "alias"};
    ScopedEnv where{"RCLONE_CONFIG_LOC_REMOTE", remoteFolder.string()};
    // rclone is pointed at a config file in the scratch area.
    ScopedEnv config{"RCLONE_CONFIG", (home.scratch() / "rclone.conf").string()};
    ScopedHooks<FileReading::Hooks> reading;
    ScopedHooks<Rclone::Hooks> rclone;

    void SetUp() override {
        if (!Shell::which("rclone")) GTEST_SKIP() << "rclone is not installed";
        fs::create_directories(remoteFolder);
        fs::create_directories(drive);
    }
    // Where a copy of the source lands under a given root, by the engine's own relative target.
    fs::path landed(const fs::path& root) const { return root / BackupEngine::relativeTarget(source.string()); }
};

}  // namespace

// In glob filters "[old]" is a bracket expression matching the one-letter names o, l and d. The
// exclude must remove only the folder literally named "[old]", on the folder destination and the
// rclone one alike, keeping keep/o and keep/d.
TEST_F(RcloneCopyTest, AnExcludeLeavesOutExactlyThatNameOnEveryDestination) {
    writeFile(source / "[old]/x", 10);
    writeFile(source / "keep/o", 10);
    writeFile(source / "keep/d", 10);
    const BackupOptions options(false, {"[old]"});
    for (const auto& [destination, root] :
         {std::pair{folderDestination(drive), drive}, std::pair{rcloneDestination("loc:"), remoteFolder}}) {
        SCOPED_TRACE(destination.id);
        BackupReport report = BackupEngine::run(source.string(), destination, options);
        EXPECT_EQ(report.status, BackupStatus::ok) << report.summary;
        EXPECT_EQ(entriesOf(landed(root)), (std::vector<std::string>{"keep"}));
        EXPECT_EQ(entriesOf(landed(root) / "keep"), (std::vector<std::string>{"d", "o"}));
    }
}

// The wrapper runs the real rclone and, after a copy, removes the empty keepme/inner folder from
// the remote. With the wrapper the check must fail and the source stay; with the real program the
// check passes and the source goes.
TEST_F(RcloneCopyTest, AnOffloadTrashesItsSourceOnlyWhenEveryFolderArrived) {
    const std::string program = *Shell::which("rclone");
    const fs::path inner = BackupEngine::relativeTarget(source.string()) / fs::path("keepme/inner");
    // Stands in for a remote that drops empty folders: the real copy, then the folder gone.
    fs::path dropping = home.scratch() / "dropping-rclone";
    // Every argument is passed through and a failing status returned unchanged. rmdir can remove
    // only an empty folder.
    writeText(dropping, "#!/bin/sh\n\"" + program + "\" \"$@\" || exit $?\n[ \"$1\" = copy ] && rmdir '" +
                            (remoteFolder / inner).string() + "'\nexit 0\n");
    fs::permissions(dropping, fs::perms::owner_all);
    struct Case {
        std::string rclone;
        bool trashed;
    };
    for (const Case& each : {Case{program, true}, Case{dropping.string(), false}}) {
        SCOPED_TRACE(each.rclone);
        fs::remove_all(remoteFolder);
        fs::create_directories(remoteFolder);
        writeFile(source / "a.txt", 100);
        // An empty folder, so only the folder itself can show that it arrived.
        fs::create_directories(source / "keepme/inner");
        // The program path is captured by value, so the hook keeps this case's program.
        rclone->locate = [each] { return each.rclone; };

        OffloadReport report = BackupEngine::offload(source.string(), rcloneDestination("loc:"), false);
        EXPECT_EQ(report.sourceTrashed, each.trashed) << report.message;
        EXPECT_EQ(report.verified, each.trashed) << report.message;
        EXPECT_EQ(fs::is_directory(remoteFolder / inner), each.trashed);
        EXPECT_EQ(fs::is_directory(source / "keepme/inner"), !each.trashed);
        if (!each.trashed) {
            EXPECT_EQ(report.message, "The backup finished but didn’t pass the check; local files were left alone.");
        }
    }
}

// Each name the offload sent stays covered by its record, however rclone renders it. A later
// backup under the same names must report each as a conflict and leave the archived copy in place.
TEST_F(RcloneCopyTest, EveryNameAnOffloadSentIsProtectedByItsRecordWhateverRcloneCallsIt) {
    // rclone lists these under other names: symbols for control bytes and
    // DEL, U+FFFD for a byte that is no UTF-8, a quote before a literal symbol.
    const std::vector<std::string> names = {"new\nline.txt", "tab\tx", "cr\rx",     "del\x7fx",
                                            "bad\xff.bin",   "lit␊x",  "plain.txt", "sub\tdir/inner.txt"};
    // Each file's content is the given prefix plus its name, so the content tells which pass wrote
    // it.
    auto fill = [&](const std::string& text) {
        for (const auto& name : names) writeText(source / name, text + name);
    };
    // On a crypt remote the names are those rclone lists, encrypted.
    const fs::path sealed = home.scratch() / "sealed";
    ScopedEnv cryptType("RCLONE_CONFIG_SEALED_TYPE", "crypt");
    ScopedEnv cryptBase("RCLONE_CONFIG_SEALED_REMOTE", sealed.string());
    ScopedEnv cryptPassword("RCLONE_CONFIG_SEALED_PASSWORD", "0Ei2HSvlo6aHaJKKvaUyiXOpPVPaDzbvk67Brb51");
    // The plain alias, and a crypt remote over the sealed folder, where names are matched against
    // encrypted listings.
    for (const std::string remote : {"loc:", "sealed:"}) {
        SCOPED_TRACE(remote);
        fill("archived ");
        OffloadReport offloaded = BackupEngine::offload(source.string(), rcloneDestination(remote), false);
        ASSERT_TRUE(offloaded.sourceTrashed) << offloaded.message;
        // Empties the Trash's files folder after the offload moved the source there.
        fs::remove_all(Trash::filesFolder());

        fill("a new folder's ");
        BackupReport report = BackupEngine::run(source.string(), rcloneDestination(remote));
        // A backup that meets archived names ends completedWithErrors and lists each one as a
        // conflict.
        EXPECT_EQ(report.status, BackupStatus::completedWithErrors) << report.summary;
        std::vector<std::string> conflicts;
        // Conflicts are reported with "~" for the home folder and compared in sorted order.
        for (const auto& name : names) conflicts.push_back("~/Projects/p1/" + name);
        std::sort(conflicts.begin(), conflicts.end());
        EXPECT_EQ(report.conflicts, conflicts);
        if (remote == "loc:") {
            // On the alias remote the files can be read directly: each still holds its archived
            // text.
            for (const auto& name : names) EXPECT_EQ(readText(landed(remoteFolder) / name), "archived " + name);
        }
        // The next remote starts from an empty source.
        fs::remove_all(source);
    }
}

TEST_F(RcloneCopyTest, NamesRcloneGivesOneNameAreNeitherCopiedNorTrashed) {
    // Both are listed as "lit\uFFFDx" by rclone.
    writeText(source / "lit\xffx", "latin");
    writeText(source / "lit\xef\xbf\xbdx", "unicode");
    writeText(source / "a.txt", "a");
    OffloadReport report = BackupEngine::offload(source.string(), rcloneDestination("loc:"), false);
    EXPECT_FALSE(report.sourceTrashed) << report.message;
    EXPECT_EQ(report.backup.status, BackupStatus::completedWithErrors);
    // One error per name of the pair. The first error says rclone gives it the same name as the
    // other.
    ASSERT_EQ(report.backup.errors.size(), 2u);
    EXPECT_NE(report.backup.errors[0].find("rclone gives this the same name as"), std::string::npos)
        << report.backup.errors[0];
    EXPECT_EQ(entriesOf(landed(remoteFolder)), std::vector<std::string>{"a.txt"});
    // The file named with the high byte keeps its content.
    EXPECT_EQ(readText(source / "lit\xffx"), "latin");
}

namespace {
/// With a fake program in rclone's place: the real one need not be installed.
class FakeRcloneTest : public RcloneCopyTest {
protected:
    // Empty, so none of the base fixture's setup runs: no rclone check and no remote folder.
    void SetUp() override {}
    /// Puts a shell script of `body` in rclone's place.
    void fakeRclone(const std::string& body) {
        const fs::path script = home.scratch() / "fake-rclone";
        writeText(script, "#!/bin/sh\n" + body);
        fs::permissions(script, fs::perms::owner_all);
        rclone->locate = [script] { return script.string(); };
    }
};
}  // namespace

// A name rclone lists in another form (the newline shown as a symbol) must still be found under
// that form. When it isn't listed at all, the source stays and no record is uploaded.
TEST_F(FakeRcloneTest, AFileRclonesListingDoesNotShowUnderItsNameKeepsTheSource) {
    // A fake rclone that copies nothing itself and lists the folder as rclone
    // would (the newline as its symbol) or, in the second case, leaves it out.
    const fs::path script = home.scratch() / "fake-rclone", listing = home.scratch() / "listing.json",
                   uploaded = home.scratch() / "uploaded.json";
    // Matching on "$1 $*" lets one pattern test both the command and any later argument. copyto
    // saves the uploaded record, listings of records or of folders print empty lists, and other
    // lsjson calls print the listing file.
    writeText(script, "#!/bin/sh\ncase \"$1 $*\" in\ncopyto*) cp \"$2\" '" + uploaded.string() +
                          "';;\n*.offloads*|*--dirs-only*) echo '[]';;\nlsjson*) cat '" + listing.string() +
                          "';;\nesac\nexit 0\n");
    fs::permissions(script, fs::perms::owner_all);
    rclone->locate = [script] { return script.string(); };
    // One listing entry: a 1-byte file at the given path.
    auto entry = [](const std::string& name) {
        return R"({"Path":")" + name + R"(","Size":1,"ModTime":"2026-01-01T00:00:00Z","IsDir":false})";
    };
    for (const bool listed : {true, false}) {
        SCOPED_TRACE(listed);
        writeText(source / "new\nline", "n");
        writeText(source / "plain", "p");
        fs::remove(uploaded);
        writeText(listing, "[" + (listed ? entry("new␊line") + "," : "") + entry("plain") + "]");
        OffloadReport report = BackupEngine::offload(source.string(), rcloneDestination("cloud:"), false);
        EXPECT_EQ(report.sourceTrashed, listed) << report.message;
        EXPECT_EQ(fs::exists(source / "new\nline"), !listed);
        if (listed) {
            const std::string record = readText(uploaded);
            // The record keeps each name in the form rclone lists.
            EXPECT_NE(record.find("p1/new␊line\""), std::string::npos) << record;
            EXPECT_NE(record.find("p1/plain\""), std::string::npos) << record;
        } else {
            EXPECT_FALSE(fs::exists(uploaded));
        }
    }
}

TEST_F(FakeRcloneTest, AStoppedCopyCountsEveryFileRcloneSaidArrived) {
    // rclone says three files arrived, in the forms it has for them, then
    // statistics from before they did; the offload is stopped right there.
    std::string said;
    // Three log lines in the copy messages' forms, including a replacement with a size and a
    // multi-thread copy.
    for (const char* line : {R"j("msg":"Copied (new)","object":"a.txt")j",
                             R"j("msg":"Copied (replaced existing)","object":"b.txt","size":100)j",
                             R"j("msg":"Multi-thread Copied (new)","object":"sub/c.txt")j"})
        said += R"({"level":"info",)" + std::string(line) + "}\n";
    // A stats line reporting 0 transfers and 0 bytes comes after the log lines.
    said += R"({"level":"notice","stats":{"transfers":0,"checks":0,"errors":0,"bytes":0}})";
    const fs::path script = home.scratch() / "fake-rclone";
    // exec sleep 60 keeps the copy running until the offload stops it.
    writeText(script, "#!/bin/sh\ncase \"$1\" in\ncopy) cat >&2 <<'EOF'\n" + said +
                          "\nEOF\nexec sleep 60;;\nlsjson) echo '[]';;\nesac\nexit 0\n");
    fs::permissions(script, fs::perms::owner_all);
    rclone->locate = [script] { return script.string(); };
    for (const char* name : {"a.txt", "b.txt", "sub/c.txt", "d.txt"}) writeFile(source / name, 100);

    const auto cancel = std::make_shared<CancelToken>();
    // The first progress report cancels the token, so the offload stops while the script sleeps.
    OffloadReport report = BackupEngine::offload(source.string(), rcloneDestination("cloud:"), false, cancel,
                                                 [&](const BackupProgress&) { cancel->cancel(); });
    EXPECT_EQ(report.outcome, OffloadOutcome::backupFellShort);
    // Three files of 100 bytes make 300 bytes. d.txt is not named in the log and isn't counted.
    EXPECT_EQ(report.backup.summary,
              "Copied 3 files (300 bytes); 0 already up to date. 3 files were copied without some of their "
              "permissions or extended attributes: the destination can’t hold them. (cancelled)");
    // The files left unfinished by the cancel are not counted as failed.
    EXPECT_EQ(report.backup.filesFailed, 0);
    EXPECT_EQ(report.localFiles, "The backup didn’t fully succeed; local files were left alone.");
    EXPECT_TRUE(fs::exists(source / "a.txt"));
}

TEST_F(RcloneCopyTest, TheCheckBeforeTheTrashComparesContentOnEveryKindOfRemote) {
    // A copy of the right size and time but other bytes passes rclone's copy
    // as up to date; only a check of content finds it. The remotes compare by
    // a common hash, through crypt's own check, and by reading back.
    const fs::path sealed = home.scratch() / "sealed", unhashed = home.scratch() / "unhashed";
    ScopedEnv cryptType("RCLONE_CONFIG_SEALED_TYPE", "crypt");
    ScopedEnv cryptBase("RCLONE_CONFIG_SEALED_REMOTE", sealed.string());
    ScopedEnv cryptPassword("RCLONE_CONFIG_SEALED_PASSWORD", "0Ei2HSvlo6aHaJKKvaUyiXOpPVPaDzbvk67Brb51");
    ScopedEnv chunkerType("RCLONE_CONFIG_UNHASHED_TYPE", "chunker");
    ScopedEnv chunkerBase("RCLONE_CONFIG_UNHASHED_REMOTE", unhashed.string());
    // A chunker with hash type none, so this remote has no hashes at all.
    ScopedEnv chunkerHash("RCLONE_CONFIG_UNHASHED_HASH_TYPE", "none");
    // Crypt over a remote without hashes: its own check can't compare either.
    ScopedEnv overType("RCLONE_CONFIG_SEALEDOVER_TYPE", "crypt");
    ScopedEnv overBase("RCLONE_CONFIG_SEALEDOVER_REMOTE", "unhashed:over");
    ScopedEnv overPassword("RCLONE_CONFIG_SEALEDOVER_PASSWORD", "0Ei2HSvlo6aHaJKKvaUyiXOpPVPaDzbvk67Brb51");
    // stored is where each remote's bytes really sit: the alias folder itself, crypt's base
    // folder, the chunker's base under the backups folder, and "over" inside the chunker for crypt
    // stacked on it.
    for (const auto& [remote, stored] :
         {std::pair{"loc:", remoteFolder}, std::pair{"sealed:", sealed},
          std::pair{"unhashed:", unhashed / "Ostrevane Backups"}, std::pair{"sealedover:", unhashed / "over"}}) {
        SCOPED_TRACE(remote);
        writeText(source / "a.txt", "the original text");
        writeText(source / "sub/b.txt", "another text");
        const BackupOptions options(false, BackupOptions::offloadExcludes);
        // A plain backup of both files comes first, and the check passes it.
        ASSERT_EQ(BackupEngine::run(source.string(), rcloneDestination(remote), options).status, BackupStatus::ok);
        EXPECT_TRUE(
            BackupEngine::verifyRclone(source.string(), remote + BackupEngine::relativeTarget(source.string())));

        // Every stored regular file gets a changed last byte and its modification time put back,
        // so size and time still match.
        for (const auto& entry : fs::recursive_directory_iterator(stored)) {
            if (!entry.is_regular_file()) continue;
            const auto time = fs::last_write_time(entry.path());
            std::string bytes = readText(entry.path());
            // XOR with 1 flips the lowest bit; on the alias remote a.txt's final 't' (0x74)
            // becomes 'u' (0x75).
            bytes.back() ^= 1;
            writeText(entry.path(), bytes);
            fs::last_write_time(entry.path(), time);
        }
        OffloadReport report = BackupEngine::offload(source.string(), rcloneDestination(remote), false);
        EXPECT_FALSE(report.sourceTrashed);
        EXPECT_EQ(report.message, "The backup finished but didn’t pass the check; local files were left alone.");
        EXPECT_EQ(readText(source / "a.txt"), "the original text");
    }
}

// However many records exist, a backup reads them in at most three rclone runs.
TEST_F(RcloneCopyTest, ABackupReadsAnyNumberOfRecordsInAFewRcloneRuns) {
    const fs::path counting = home.scratch() / "counting-rclone", calls = home.scratch() / "calls";
    // The wrapper appends each call's arguments to the calls file, then execs the real rclone with
    // the same arguments.
    writeText(counting, "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + calls.string() + "'\nexec '" +
                            *Shell::which("rclone") + "' \"$@\"\n");
    fs::permissions(counting, fs::perms::owner_all);
    rclone->locate = [counting] { return counting.string(); };
    writeText(source / "a.txt", "archived");
    OffloadReport offloaded = BackupEngine::offload(source.string(), rcloneDestination("loc:"), false);
    ASSERT_TRUE(offloaded.sourceTrashed) << offloaded.message;
    const fs::path records = remoteFolder / "Ostrevane Backups/.offloads" / Host::computerName();
    const fs::path record = records / entriesOf(records).front();
    // 39 copies beside the original make 40 records naming the same file.
    for (int index = 1; index < 40; ++index)
        fs::copy_file(record, records / ("copy-" + std::to_string(index) + ".json"));

    // Drops the offload's calls, so only the backup's are counted.
    fs::remove(calls);
    writeText(source / "a.txt", "a new file");
    BackupReport report = BackupEngine::run(source.string(), rcloneDestination("loc:"));
    EXPECT_EQ(report.conflicts, std::vector<std::string>{"~/Projects/p1/a.txt"});
    std::ifstream lines(calls);
    int reads = 0;
    // Counts the calls whose arguments mention the records folder.
    for (std::string line; std::getline(lines, line);) reads += line.find(".offloads") != std::string::npos;
    EXPECT_LE(reads, 3);
}

TEST_F(FakeRcloneTest, ARcloneKilledWhileWritingTheRecordIsNamedInTheMessage) {
    const fs::path script = home.scratch() / "fake-rclone";
    // copyto kills the script itself with SIGKILL ($$ is the shell's own process id), so writing
    // the record ends by signal. The listings answer as if the copy had arrived.
    writeText(script,
              "#!/bin/sh\ncase \"$1 $*\" in\ncopyto*) kill -9 $$;;\n*.offloads*|*--dirs-only*) echo '[]';;\n"
              "lsjson*) echo '[{\"Path\":\"a.txt\",\"Size\":1,\"ModTime\":\"2026-01-01T00:00:00Z\"}]';;\n"
              "esac\nexit 0\n");
    fs::permissions(script, fs::perms::owner_all);
    rclone->locate = [script] { return script.string(); };
    writeText(source / "a.txt", "a");
    OffloadReport report = BackupEngine::offload(source.string(), rcloneDestination("cloud:"), false);
    EXPECT_EQ(report.message,
              "The backup and check succeeded, but the archive record couldn’t be written at the destination: rclone "
              "was stopped by signal 9 (Killed); local files were left alone.");
    EXPECT_TRUE(fs::exists(source / "a.txt"));
}

// Records listed but not fetched may protect anything: the backup copies nothing.
TEST_F(FakeRcloneTest, RecordsThatCantBeFetchedStopTheBackupBeforeItCopies) {
    const fs::path calls = home.scratch() / "calls";
    // Logs each call's arguments. The record listing shows r.json, but copying the records down
    // exits with status 1.
    fakeRclone("printf '%s\\n' \"$*\" >> '" + calls.string() + "'\ncase \"$1 $*\" in\n" +
               "lsjson*.offloads*) echo '[{\"Path\":\"r.json\",\"Size\":2,\"ModTime\":\"2026-01-01T00:00:00Z\"}]';;\n" +
               "copy*.offloads*) exit 1;;\nesac\nexit 0\n");
    writeText(source / "a.txt", "a");
    EXPECT_EQ(messageOf([&] { BackupEngine::run(source.string(), rcloneDestination("cloud:")); }),
              "Couldn’t list the files in cloud:Ostrevane Backups, so nothing was copied.");
    // No call copied the source folder.
    EXPECT_EQ(readText(calls).find("copy " + source.string()), std::string::npos) << readText(calls);
}

// A file rclone lists under the name of another appears after the check: the
// record can't tell which one the copy is, so none is recorded and the source stays.
TEST_F(FakeRcloneTest, TwoFilesUnderOneListedNameAtRecordTimeKeepTheSource) {
    // The check step writes the U+FFFD-named file beside the high-byte one. At record time two
    // source files then answer to the single listed name.
    fakeRclone("case \"$1 $*\" in\ncheck*) printf u > '" + (source / "lit\xef\xbf\xbdx").string() +
               "';;\n*.offloads*|*--dirs-only*) echo '[]';;\nlsjson*) echo '[{\"Path\":\"lit\xef\xbf\xbdx\","
               "\"Size\":1,\"ModTime\":\"2026-01-01T00:00:00Z\"}]';;\nesac\nexit 0\n");
    writeText(source / "lit\xffx", "l");
    OffloadReport report = BackupEngine::offload(source.string(), rcloneDestination("cloud:"), false);
    EXPECT_TRUE(report.message.starts_with(
        "The backup and check succeeded, but the archive record couldn’t be written at the destination: "))
        << report.message;
    EXPECT_TRUE(report.message.ends_with(
        " isn’t among the files rclone lists at the destination; local files were left alone."))
        << report.message;
    // The original file keeps its content.
    EXPECT_EQ(readText(source / "lit\xffx"), "l");
}

// The Trash under .local/share is left out of a copy to a remote, while notes.txt beside it is
// copied.
TEST_F(RcloneCopyTest, TheUsersTrashIsLeftOutOfACopyToARemote) {
    const fs::path local = home.path(".local");
    writeText(local / "share/Trash/files/old.txt", "trashed");
    writeText(local / "share/notes.txt", "notes");
    BackupReport report = BackupEngine::run(local.string(), rcloneDestination("loc:"), BackupOptions(false, {}));
    EXPECT_EQ(report.status, BackupStatus::ok) << report.summary;
    EXPECT_EQ(entriesOf(remoteFolder / BackupEngine::relativeTarget(local.string()) / "share"),
              std::vector<std::string>{"notes.txt"});
}

// The record left by a stopped offload covers only files that left through it. Here none did, so a
// file edited in place and a file saved anew under a moved file's name are both copied over the
// archive.
TEST_F(RcloneCopyTest, ARecordLeftBeforeTheMoveKeepsOnlyTheFilesThatLeft) {
    // An offload killed between its record and the move leaves the record behind.
    const fs::path stayed = source / "stayed.txt", left = source / "left.txt";
    writeText(stayed, "stayed");
    writeText(left, "left");
    const fs::path records = remoteFolder / "Ostrevane Backups/.offloads" / Host::computerName();
    // Leaves an offload stopped between its record and its move, with the record in records.
    ASSERT_TRUE(offloadStoppedBeforeItsMove(source, rcloneDestination("loc:"), records, home.scratch() / "aside"));

    // One file is edited in place; one goes its own way and another, saved
    // as an editor saves, takes its name: none of them left by the offload.
    fs::rename(left, home.scratch() / "moved.txt");
    writeText(source / ".left.txt.new", "another left");
    fs::rename(source / ".left.txt.new", left);
    writeText(stayed, "stayed, edited");
    BackupReport report = BackupEngine::run(source.string(), rcloneDestination("loc:"));
    EXPECT_EQ(report.status, BackupStatus::ok) << report.summary;
    EXPECT_EQ(readText(landed(remoteFolder) / "stayed.txt"), "stayed, edited");
    EXPECT_EQ(readText(landed(remoteFolder) / "left.txt"), "another left");
}
