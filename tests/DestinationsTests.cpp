/*
 * Tests backup-destination discovery and resolution, rclone's command lines and log parsing, and
 * the host-name and iCloud helpers. The fixture replaces the mount, destination-root,
 * rclone-lookup and iCloud hooks so that discovery sees only what each test builds in a temporary
 * home, and each ScopedHooks puts the earlier hooks back when it goes out of scope. Discovery
 * tests create folders, links and custom entries, call Destinations::discover with or without
 * rclone, and compare the ordered ids and chosen fields. Resolution tests pass a fixed list to
 * resolve and match and check the error texts. The rest call the pure parsers and argument
 * builders directly.
 */
#include <sys/stat.h>

#include <chrono>

#include "TestSupport.hpp"
#include "config/Config.hpp"
#include "config/Destinations.hpp"
#include "config/Rclone.hpp"
#include "platform/Host.hpp"
#include "platform/ICloud.hpp"
#include "platform/Mounts.hpp"
#include "text/Localization.hpp"

using namespace testing_support;

namespace {

/// Discovery on a temporary home; rclone counts as not installed unless a
/// test puts a stand-in on PATH.
class DestinationsTest : public HomeTest {
protected:
    // Each member holds its own copy of one hook table for the length of a test, so a lambda set
    // here cannot leak into the next test.
    ScopedHooks<Mounts::Hooks> mounts;
    ScopedHooks<Destinations::Hooks> places;
    ScopedHooks<Rclone::Hooks> rclone;
    /// Signed out, as on every Linux machine, unless a test signs in.
    ScopedHooks<ICloud::Hooks> icloud;

    // Runs before every test body, so any hook a test sets later overrides these defaults.
    void SetUp() override {
        // An empty result makes rclone count as absent for discovery and also for Rclone::check.
        // useFakeRclone is the only way these tests bring it back.
        rclone->locate = [] { return std::optional<std::string>(); };
        // The session's runtime folder and the mounted drives are fixtures.
        const std::string scratch = home.scratch().string();
        // The GNOME online-account mounts are looked up under this folder; the Linux test builds
        // them under scratch/run/gvfs.
        places->runtimeFolder = [scratch] { return scratch + "/run"; };
        // Only mounts under these three roots are offered as drives. A mounted folder elsewhere,
        // such as elsewhere/usb in the Linux test, is ignored.
        places->volumeRoots = [scratch] {
            return std::vector<std::string>{scratch + "/media/me", scratch + "/run-media/me", scratch + "/mnt"};
        };
        // One mountinfo line for the root file system on device major 259, so that no test folder
        // counts as a mounted drive unless a test adds its own line.
        mounts->readTable = [] { return std::optional<std::string>("1 0 259:2 / / rw - ext4 /dev/nvme0n1p2 rw\n"); };
        // With no fstab, no custom folder is taken for the mount point of an absent drive.
        mounts->readFstab = [] { return std::optional<std::string>(); };
    }

    // Creates the folder and any missing parents under the temporary home, and returns the full
    // path so a test can link to it or store it.
    fs::path folder(const std::string& relative) {
        fs::path path = home.path(relative);
        fs::create_directories(path);
        return path;
    }

    // Saves the entry through ConfigStore, which is where discover reads it back. Entries are
    // appended, so they keep the order in which tests add them.
    void addCustom(const std::string& name, const std::string& path) {
        ConfigStore::update([&](AppConfig& config) { config.customDestinations.push_back({name, path}); });
    }

    /// A stand-in rclone running `script` (a shell body) with PATH pointing
    /// at it first; discovery then finds it through the normal lookup.
    void useFakeRclone(const std::string& script) {
        // The script sits in the scratch area, outside the home, so it never shows up as a home
        // sync folder.
        fs::path bin = home.scratch() / "bin";
        fs::create_directories(bin);
        writeText(bin / "rclone", "#!/bin/sh\n" + script + "\n");
        // Makes the script executable so a PATH lookup can run it.
        fs::permissions(bin / "rclone", fs::perms::owner_all);
        // The script folder goes first on PATH so it wins over any rclone that is installed. The
        // member keeps the change alive until the fixture is torn down, and a second call rewrites
        // the same script file.
        pathOverride = std::make_unique<ScopedEnv>("PATH", bin.string() + ":" + std::getenv("PATH"));
        // Puts back the lookup that SetUp replaced, so rclone is found through PATH again.
        rclone->locate = rclone.previous().locate;
    }

    // Null until useFakeRclone runs.
    std::unique_ptr<ScopedEnv> pathOverride;
};

// Keeps the list order, so comparing whole vectors also checks the order of discovery.
std::vector<std::string> ids(const std::vector<BackupDestination>& list) {
    std::vector<std::string> result;
    for (const auto& destination : list) result.push_back(destination.id);
    return result;
}

// Throws rather than returning a null reference, so a missing id fails the test with the id named.
const BackupDestination& byId(const std::vector<BackupDestination>& list, const std::string& id) {
    for (const auto& destination : list)
        if (destination.id == id) return destination;
    throw std::runtime_error("no destination " + id);
}

}  // namespace

// No folders, no saved configuration and no rclone, so even a run that asks for rclone returns
// nothing.
TEST_F(DestinationsTest, NothingFoundOnAnEmptyHome) { EXPECT_TRUE(Destinations::discover(true).empty()); }

TEST_F(DestinationsTest, DiscoversEverySourceInItsFixedOrder) {
    // Signed in, so the iCloud Drive folder is listed, with its note, ahead of every other source.
    icloud->isSignedIn = [] { return true; };
    folder("Library/Mobile Documents/com~apple~CloudDocs");
    const std::string storage = "Library/CloudStorage/";
    folder(storage + "Box-Box");
    folder(storage + "Dropbox");
    folder(storage + "GoogleDrive-me@example.com/My Drive");
    folder(storage + "GoogleDrive-me@example.com/Shared drives");
    // This account has only a shared-drives folder and a hidden one. It is still listed, but with
    // no path, unavailable, and with a note.
    folder(storage + "GoogleDrive-nodrive@example.com/Shared drives");
    folder(storage + "GoogleDrive-nodrive@example.com/.tmp");
    folder(storage + "GoogleDrive-renamed@example.com/Other computers");
    folder(storage + "GoogleDrive-renamed@example.com/Unser Laufwerk");
    // Neither of these two folders appears in the expected ids, whatever its case, so they add no
    // second iCloud entry.
    folder(storage + "iCloudDrive-x");
    folder(storage + "ICLOUD-y");
    folder(storage + "OneDrive-Personal");
    // Hidden folders are skipped.
    folder(storage + ".Hidden-z");
    // An unknown provider still becomes a generic cloud folder. Its id is lowercased with spaces
    // turned to dashes, so Weird Provider becomes weird-provider.
    folder(storage + "Weird Provider");
    // The name splits at the first dash only, so pCloud-acc-more is shown as "pCloud (acc-more)".
    folder(storage + "pCloud-acc-more");
    // A plain file in CloudStorage gives no entry.
    writeText(home.path(storage + "Stray-file"), "not a folder");
    // The home's Dropbox link leads to the CloudStorage folder found before it.
    fs::create_directory_symlink(home.path(storage + "Dropbox"), home.path("Dropbox"));
    // These home folders are listed after CloudStorage, in a fixed order of their own rather than
    // by name.
    folder("Google Drive");
    folder("BaiduSyncdisk");
    folder("MEGA");
    // Different ids, one folder: the link is still recognised.
    fs::create_directory_symlink(home.path(storage + "OneDrive-Personal"), home.path("OneDrive"));
    // A file whose name only starts like a sync folder adds nothing.
    writeText(home.path("MEGA.txt"), "");
    // Sync is a file here, so no sync entry appears.
    writeText(home.path("Sync"), "a file, not a folder");

    fs::path disk = folder("Volumes/Disk");
    // This folder is never created, so the entry is listed as unavailable, with the
    // disconnected-drive note.
    addCustom("Archive", home.home() + "/Volumes/Gone");
    // Stored with a tilde, which discovery expands before comparing or listing.
    addCustom("Disk", "~/Volumes/Disk");
    addCustom("Disk", "~/Volumes/Other");  // same id: dropped
    addCustom("Same", disk.string());      // same folder: dropped
    fs::create_directory_symlink(disk, home.path("DiskLink"));
    addCustom("ViaLink", "~/DiskLink");  // same folder through a link: dropped
    // Created after the duplicate-id entry, so that entry is shown to be dropped because of its
    // id, not because its folder is missing.
    folder("Volumes/Other");

    // The script prints "a:", "  b: ", a lone colon and "c". Only a: and b: survive parsing, and
    // each id drops the colon.
    useFakeRclone("printf 'a:\\n  b: \\n:\\nc\\n'");

    // Passing true is what lets discovery run rclone.
    auto list = Destinations::discover(true);
    // The order checked here is iCloud, then CloudStorage folders in byte order of their names
    // (upper case sorts before lower, so Weird Provider precedes pCloud), then home sync folders,
    // custom folders, and rclone remotes.
    EXPECT_EQ(ids(list), (std::vector<std::string>{
                             "icloud",
                             "box-box",
                             "dropbox",
                             "googledrive-me@example.com",
                             "googledrive-nodrive@example.com",
                             "googledrive-renamed@example.com",
                             "onedrive-personal",
                             "weird-provider",
                             "pcloud-acc-more",
                             "google-drive",
                             "baidusyncdisk",
                             "mega",
                             "folder:Archive",
                             "folder:Disk",
                             "rclone:a",
                             "rclone:b",
                         }));

    const auto& icloud = byId(list, "icloud");
    EXPECT_EQ(icloud.kind, DestinationKind::icloud);
    EXPECT_EQ(icloud.name, "iCloud Drive");
    EXPECT_EQ(icloud.path, home.home() + "/Library/Mobile Documents/com~apple~CloudDocs");
    EXPECT_TRUE(icloud.available);
    // Only the start of the note is checked, which leaves the rest of its text free to change.
    EXPECT_TRUE(icloud.note && icloud.note->starts_with("Files copied into iCloud Drive"));

    const auto& box = byId(list, "box-box");
    EXPECT_EQ(box.kind, DestinationKind::box);
    EXPECT_EQ(box.name, "Box (Box)");

    const auto& dropbox = byId(list, "dropbox");
    EXPECT_EQ(dropbox.kind, DestinationKind::dropbox);
    EXPECT_EQ(dropbox.name, "Dropbox");
    // The CloudStorage path wins, and the home link to it adds no second entry.
    EXPECT_EQ(dropbox.path, home.home() + "/" + storage + "Dropbox");
    EXPECT_FALSE(dropbox.note);

    const auto& google = byId(list, "googledrive-me@example.com");
    EXPECT_EQ(google.kind, DestinationKind::googleDrive);
    EXPECT_EQ(google.name, "Google Drive (me@example.com)");
    EXPECT_EQ(google.path, home.home() + "/" + storage + "GoogleDrive-me@example.com/My Drive");
    EXPECT_TRUE(google.available);

    const auto& noDrive = byId(list, "googledrive-nodrive@example.com");
    // No drive folder could be chosen, so the entry has no path at all and cannot be used.
    EXPECT_FALSE(noDrive.path);
    EXPECT_FALSE(noDrive.available);
    EXPECT_EQ(noDrive.note, "No writable “My Drive” folder found. Make sure the Google Drive app is signed in.");

    // A My Drive under a name not in the list is the first ordinary folder.
    EXPECT_EQ(byId(list, "googledrive-renamed@example.com").path,
              home.home() + "/" + storage + "GoogleDrive-renamed@example.com/Unser Laufwerk");

    const auto& oneDrive = byId(list, "onedrive-personal");
    EXPECT_EQ(oneDrive.kind, DestinationKind::oneDrive);
    EXPECT_EQ(oneDrive.name, "OneDrive (Personal)");

    const auto& weird = byId(list, "weird-provider");
    EXPECT_EQ(weird.kind, DestinationKind::cloudFolder);
    EXPECT_EQ(weird.name, "Weird Provider");
    EXPECT_EQ(byId(list, "pcloud-acc-more").name, "pCloud (acc-more)");

    // The home folder of the same service keeps the googleDrive kind but gets the plain name
    // without an account.
    const auto& googleHome = byId(list, "google-drive");
    EXPECT_EQ(googleHome.kind, DestinationKind::googleDrive);
    EXPECT_EQ(googleHome.name, "Google Drive");
    EXPECT_EQ(byId(list, "baidusyncdisk").name, "Baidu Netdisk Sync");
    // A recognised home folder without a kind of its own falls back to cloudFolder, while still
    // getting a display name.
    EXPECT_EQ(byId(list, "baidusyncdisk").kind, DestinationKind::cloudFolder);

    const auto& archive = byId(list, "folder:Archive");
    EXPECT_EQ(archive.kind, DestinationKind::folder);
    // The folder does not exist, so the entry is listed but cannot be picked.
    EXPECT_FALSE(archive.available);
    EXPECT_EQ(archive.note, "Folder not available right now (external drive not connected?)");
    const auto& customDisk = byId(list, "folder:Disk");
    EXPECT_EQ(customDisk.path, disk.string());  // stored with "~", listed expanded
    EXPECT_TRUE(customDisk.available);
    EXPECT_FALSE(customDisk.note);

    // A remote has no local path. rcloneRemote keeps the colon so it can be put directly in front
    // of a remote path.
    const auto& remote = byId(list, "rclone:b");
    EXPECT_EQ(remote.kind, DestinationKind::rclone);
    EXPECT_EQ(remote.name, "rclone · b");
    EXPECT_EQ(remote.rcloneRemote, "b:");
    EXPECT_FALSE(remote.path);
    EXPECT_TRUE(remote.available);
    EXPECT_EQ(remote.note, "Uploads directly through rclone without using local space.");
}

// Uses false, so no rclone. Checks the home sync folders, Insync accounts, gvfs accounts and
// mounted drives in that order.
TEST_F(DestinationsTest, FindsTheLinuxSyncFoldersOnlineAccountsAndDrives) {
    // The expected order differs from this creation order, so discovery uses a fixed order of its
    // own.
    for (const char* name : {"Nextcloud", "ownCloud", "pCloudDrive", "Yandex.Disk", "OneDrive"}) folder(name);
    // Insync gives one entry per account and drive folder, including the shared-with-me folder.
    // The stray file under the second account is skipped.
    folder("Insync/me@gmail.com/Google Drive");
    folder("Insync/me@gmail.com/Shared with me");
    folder("Insync/me@live.com/OneDrive");
    writeText(home.path("Insync/me@live.com/stray"), "not a drive");
    const fs::path scratch = home.scratch();
    // The Google account mount is offered, and the SMB share beside it is not.
    fs::create_directories(scratch / "run/gvfs/google-drive:host=gmail.com,user=me");
    fs::create_directories(scratch / "run/gvfs/smb-share:server=nas,share=backup");
    for (const char* mountPoint :
         {"media/me/T7", "run-media/me/stick", "mnt/inside", "media/me/image", "elsewhere/usb"})
        fs::create_directories(scratch / mountPoint);
    const std::string s = scratch.string();
    // Of the six extra mounts, only the external T7 and stick mounts under the volume roots are
    // offered. The internal, read-only image, outside-root and network lines give no entry.
    const std::string table =
        "1 0 259:2 / / rw - ext4 /dev/nvme0n1p2 rw\n"
        "2 1 8:17 / " +
        s +
        "/media/me/T7 rw - exfat /dev/sdb1 rw\n"
        "3 1 8:33 / " +
        s +
        "/run-media/me/stick rw - vfat /dev/sdc1 rw\n"
        "4 1 259:3 / " +
        s +
        "/mnt/inside rw - ext4 /dev/nvme0n1p3 rw\n"
        "5 1 11:0 / " +
        s +
        "/media/me/image ro - iso9660 /dev/sr0 ro\n"
        "6 1 8:49 / " +
        s +
        "/elsewhere/usb rw - ext4 /dev/sdd1 rw\n"
        "7 1 0:55 / " +
        s + "/mnt/nas rw - nfs4 nas:/export rw\n";
    mounts->readTable = [table] { return std::optional<std::string>(table); };
    // Major 259 counts as internal here, so mnt/inside, on 259:3, is not offered.
    mounts->isInternal = [](const Mounts::Mount& mount) { return mount.major == 259; };
    // Only sdb1 has a label. Other drives fall back to the mount folder's name, which is how stick
    // gets volume:stick.
    mounts->label = [](const Mounts::Mount& mount) -> std::optional<std::string> {
        if (mount.source == "/dev/sdb1") return "T7 SSD";
        return std::nullopt;
    };

    auto list = Destinations::discover(false);
    EXPECT_EQ(ids(list), (std::vector<std::string>{
                             "onedrive",
                             "nextcloud",
                             "owncloud",
                             "pclouddrive",
                             "yandex.disk",
                             "insync-me@gmail.com-google-drive",
                             "insync-me@gmail.com-shared-with-me",
                             "insync-me@live.com-onedrive",
                             "gnome-google-drive-me@gmail.com",
                             "volume:T7 SSD",
                             "volume:stick",
                         }));
    EXPECT_EQ(byId(list, "pclouddrive").name, "pCloud");
    EXPECT_EQ(byId(list, "insync-me@live.com-onedrive").kind, DestinationKind::oneDrive);
    EXPECT_EQ(byId(list, "insync-me@gmail.com-google-drive").name, "Google Drive (me@gmail.com)");
    const auto& online = byId(list, "gnome-google-drive-me@gmail.com");
    EXPECT_EQ(online.kind, DestinationKind::googleDrive);
    EXPECT_EQ(online.name, "Google Drive (me@gmail.com)");
    EXPECT_EQ(online.path, s + "/run/gvfs/google-drive:host=gmail.com,user=me");
    const auto& drive = byId(list, "volume:T7 SSD");
    EXPECT_EQ(drive.kind, DestinationKind::folder);
    EXPECT_EQ(drive.name, "T7 SSD");
    EXPECT_EQ(drive.path, s + "/media/me/T7");
    EXPECT_TRUE(drive.available);
    // A drive is offered only while it is mounted.
    mounts->readTable = [] { return std::optional<std::string>(); };
    EXPECT_EQ(Destinations::discover(false).size(), 9u);
}

// Not a fixture test, so it sets the rclone and iCloud hooks itself. The home's language decides
// the display names, while the ids stay the same.
TEST(DestinationsLanguage, HomeSyncNamesFollowTheLanguage) {
    ScopedHome home("zh");
    ScopedHooks<Rclone::Hooks> rclone;
    rclone->locate = [] { return std::optional<std::string>(); };
    ScopedHooks<ICloud::Hooks> icloud;
    icloud->isSignedIn = [] { return true; };
    fs::create_directories(home.path("Nutstore Files"));
    fs::create_directories(home.path("Sync"));
    fs::create_directories(home.path("Library/Mobile Documents/com~apple~CloudDocs"));
    auto list = Destinations::discover(true);
    EXPECT_EQ(ids(list), (std::vector<std::string>{"icloud", "nutstore-files", "sync"}));
    EXPECT_EQ(byId(list, "icloud").name, "iCloud 云盘");
    EXPECT_EQ(byId(list, "nutstore-files").name, "坚果云");
    EXPECT_EQ(byId(list, "sync").name, "Sync 同步文件夹");
}

// Checks that a path holding a NUL makes only its own entry unavailable, and does not count as the
// same folder as a valid entry.
TEST_F(DestinationsTest, ACustomPathWithANulHidesNoValidDestinationOnTheSameFolder) {
    const fs::path disk = folder("Disk");
    ConfigStore::update([&](AppConfig& config) {
        // The length argument keeps the NUL and the bytes after it, which a plain literal would
        // cut at the NUL.
        config.customDestinations.push_back({"Bad", disk.string() + std::string("\0junk", 5)});
        config.customDestinations.push_back({"Good", disk.string()});
    });
    auto list = Destinations::discover(false);
    EXPECT_FALSE(byId(list, "folder:Bad").available);
    EXPECT_EQ(byId(list, "folder:Good").path, disk.string());
    EXPECT_TRUE(byId(list, "folder:Good").available);
}

TEST_F(DestinationsTest, AnUndecodableConfigurationGivesNoCustomFolders) {
    folder("MEGA");
    // Writes broken JSON where the configuration is read. Discovery must still return the other
    // sources instead of throwing.
    writeText(home.path(".config/Ostrevane/config.json"), "{broken");
    EXPECT_EQ(ids(Destinations::discover(true)), (std::vector<std::string>{"mega"}));
}

TEST_F(DestinationsTest, RcloneIsRunOnlyWhenAskedAndWithListremotesAlone) {
    fs::path record = home.scratch() / "arguments";
    // The script records each argument list it gets, so the test can see whether rclone ran and
    // with what.
    useFakeRclone("echo \"$@\" >> '" + record.string() + "'; echo 'remote:'");
    // Without the rclone request, discovery must not run the program at all, which the missing
    // record file shows.
    EXPECT_TRUE(Destinations::discover(false).empty());
    EXPECT_FALSE(fs::exists(record));
    EXPECT_EQ(ids(Destinations::discover(true)), (std::vector<std::string>{"rclone:remote"}));
    // Exactly one run, with listremotes as its only argument.
    EXPECT_EQ(readText(record), "listremotes\n");
}

TEST_F(DestinationsTest, FailingRcloneGivesNoRemotes) {
    folder("MEGA");
    // A non-zero exit throws away the output, even though it named a remote.
    useFakeRclone("echo 'a:'; exit 1");
    EXPECT_EQ(ids(Destinations::discover(true)), (std::vector<std::string>{"mega"}));
}

TEST_F(DestinationsTest, HangingRcloneIsStoppedAfterItsTimeLimit) {
    folder("MEGA");
    // exec replaces the shell with sleep, so the process that is stopped is the sleeping one
    // itself.
    useFakeRclone("echo 'late:'; exec sleep 60");
    auto started = std::chrono::steady_clock::now();
    auto list = Destinations::discover(true);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(ids(list), (std::vector<std::string>{"mega"}));
    // The run must last at least the time limit, minus half a second of slack, and end within five
    // seconds after it. The remote printed before the limit is discarded.
    EXPECT_GE(seconds, Rclone::listRemotesTimeout - 0.5);
    EXPECT_LT(seconds, Rclone::listRemotesTimeout + 5);
}

TEST_F(DestinationsTest, RealRcloneListsARemoteDefinedInItsEnvironment) {
    // Uses the real PATH lookup and skips the test when no rclone can be found.
    rclone->locate = rclone.previous().locate;
    if (!Rclone::executable()) GTEST_SKIP() << "rclone is not installed";
    // Keep rclone away from any configuration in the real home.
    ScopedEnv config("RCLONE_CONFIG", (home.scratch() / "rclone.conf").string());
    // rclone reads a remote's type from an RCLONE_CONFIG_<NAME>_TYPE variable, so this defines a
    // local remote, which is listed with its name in lower case.
    ScopedEnv remote("RCLONE_CONFIG_SCRATCHDISK_TYPE", "local");
    auto list = Destinations::discover(true);
    const auto& found = byId(list, "rclone:scratchdisk");
    EXPECT_EQ(found.rcloneRemote, "scratchdisk:");
    EXPECT_EQ(found.kind, DestinationKind::rclone);
    EXPECT_TRUE(found.available);
}

TEST(Rclone, ParsesRemotesFromListremotesOutput) {
    // Each line is trimmed. It is kept only if it ends in a colon with a name before it, so the
    // lone colon and "c" are dropped.
    EXPECT_EQ(Rclone::parseRemotes("a:\n  b:  \n:\nc\n\n"), (std::vector<std::string>{"a:", "b:"}));
    // Unicode space separators are blanks too; a carriage return is not.
    EXPECT_EQ(Rclone::parseRemotes("\t\u3000d:\u00a0\ne:\r\n"), (std::vector<std::string>{"d:"}));
    EXPECT_TRUE(Rclone::parseRemotes("").empty());
}

TEST(Rclone, CommandLines) {
    const auto copy = Rclone::copyArguments("/src", "r:Ostrevane Backups/Mac/Home", {"node_modules", ".git"}, true);
    ASSERT_EQ(copy.size(), 20u);
    EXPECT_EQ(std::vector<std::string>(copy.begin(), copy.begin() + 11),
              (std::vector<std::string>{"copy", "/src", "r:Ostrevane Backups/Mac/Home", "--create-empty-src-dirs",
                                        "--use-json-log", "--log-level", "INFO", "--stats", "1s", "--stats-log-level",
                                        "NOTICE"}));
    EXPECT_EQ(std::vector<std::string>(copy.begin() + 11, copy.end()),
              (std::vector<std::string>{"--exclude", "node_modules", "--exclude", "node_modules/**", "--exclude",
                                        ".git", "--exclude", ".git/**", "--dry-run"}));
    // With no excludes and no dry run, only the 11 fixed arguments remain.
    EXPECT_EQ(Rclone::copyArguments("/s", "r:t", {}, false).size(), 11u);
    // A hash comparison adds no flag beyond --one-way. The two excludes are always present.
    EXPECT_EQ(Rclone::checkArguments("/s", "r:t", Rclone::Comparison::hash),
              (std::vector<std::string>{"check", "/s", "r:t", "--one-way", "--exclude", ".DS_Store", "--exclude",
                                        ".localized"}));
    // The remote and the path are joined with nothing between them, so the remote must already end
    // in its colon.
    EXPECT_EQ(Rclone::remotePath("r:", "Ostrevane Backups/Mac"), "r:Ostrevane Backups/Mac");
}

TEST(Rclone, ReadsLogLines) {
    // Anything that is not a JSON object yields nothing, including a plain log line and a JSON
    // array.
    EXPECT_FALSE(Rclone::parseLogLine("2026/12/08 NOTICE: plain text"));
    EXPECT_FALSE(Rclone::parseLogLine("[1, 2]"));
    auto error = Rclone::parseLogLine(R"({"level":"error","msg":"failed to copy: disk full"})");
    ASSERT_TRUE(error);
    EXPECT_EQ(Rclone::errorMessage(*error), "failed to copy: disk full");
    EXPECT_FALSE(Rclone::statsObject(*error));
    // errorMessage answers only for the error level, even when the line has a message.
    EXPECT_FALSE(Rclone::errorMessage(json{{"level", "notice"}, {"msg", "x"}}));

    Rclone::Stats stats;
    auto first = Rclone::parseLogLine(
        R"({"level":"notice","stats":{"transfers":2,"totalTransfers":5,"checks":1,"errors":0,"bytes":100,"totalBytes":900}})");
    ASSERT_TRUE(first && Rclone::statsObject(*first));
    stats.absorb(*Rclone::statsObject(*first));
    // transfers is replaced by 3. A string for bytes leaves the earlier 100 in place.
    stats.absorb(json{{"transfers", 3}, {"bytes", "not a number"}});
    EXPECT_EQ(stats.transfers, 3);
    EXPECT_EQ(stats.totalTransfers, 5);  // kept from the earlier line
    EXPECT_EQ(stats.checks, 1);
    EXPECT_EQ(stats.bytes, 100);
    EXPECT_EQ(stats.totalBytes, 0);  // this line had none
}

TEST_F(DestinationsTest, CheckIsFalseWithoutRcloneAndFollowsTheExitStatus) {
    // No rclone is found here, so the check fails without running anything.
    EXPECT_FALSE(Rclone::check("/s", "r:t"));
    // Exits 0 only if the arguments reach the program in checkArguments' order: check first and
    // --one-way fourth.
    useFakeRclone("test \"$1\" = check && test \"$4\" = --one-way");
    EXPECT_TRUE(Rclone::check("/s", "r:t"));
    useFakeRclone("exit 1");
    EXPECT_FALSE(Rclone::check("/s", "r:t"));
}

// Resolving

namespace {
// Field order is id, kind, name, path, rcloneRemote, available, note. The list covers an available
// entry, an unavailable one with a note, an unavailable one without a note, and a remote.
std::vector<BackupDestination> sampleList() {
    return {
        {"icloud", DestinationKind::icloud, "iCloud Drive", "/h/icloud", std::nullopt, true, "note"},
        {"folder:Archive", DestinationKind::folder, "Archive", "/gone", std::nullopt, false,
         "Folder not available right now (external drive not connected?)"},
        {"folder:Bare", DestinationKind::folder, "Bare", "/gone2", std::nullopt, false, std::nullopt},
        {"rclone:b", DestinationKind::rclone, "rclone · b", std::nullopt, "b:", true, std::nullopt},
    };
}
}  // namespace

TEST_F(DestinationsTest, ResolvesByIdInAnyCaseOrByExactName) {
    auto list = sampleList();
    EXPECT_EQ(Destinations::resolve("ICLOUD", list).id, "icloud");
    // Leading and trailing blanks, including U+3000, are trimmed before the id is compared without
    // case.
    EXPECT_EQ(Destinations::resolve(" \t\u3000Rclone:B ", list).id, "rclone:b");
    EXPECT_EQ(Destinations::resolve("iCloud Drive", list).id, "icloud");
    EXPECT_EQ(Destinations::resolve("rclone · b", list).rcloneRemote, "b:");
    // Names match exactly, in the process's language.
    EXPECT_THROW(Destinations::resolve("icloud drive", list), OstrevaneError);
    // The name in another language is not accepted, because names are compared only as this
    // process shows them.
    EXPECT_THROW(Destinations::resolve("iCloud 云盘", list), OstrevaneError);
}

TEST_F(DestinationsTest, ACustomFolderWhoseDriveIsNotMountedIsUnavailable) {
    // The folder a drive mounts on stays behind, empty, while the drive is away.
    const fs::path mountPoint = folder("backup drive");
    addCustom("Drive", mountPoint.string());
    // Names the folder as an fstab mount point, with the space written as \040 as fstab escapes
    // it. The folder exists but is not mounted, so it is the empty folder a drive leaves behind.
    mounts->readFstab = [mountPoint] {
        return std::optional<std::string>("UUID=1234\t/" + mountPoint.relative_path().parent_path().string() +
                                          "/backup\\040drive ext4 nofail 0 2\n");
    };
    const auto away = byId(Destinations::discover(false), "folder:Drive");
    EXPECT_FALSE(away.available);
    EXPECT_EQ(away.note, "Folder not available right now (external drive not connected?)");

    // Once the mount table lists the same escaped path, the folder counts as the mounted drive and
    // becomes available.
    mounts->readTable = [mountPoint] {
        return std::optional<std::string>("1 0 259:2 / / rw - ext4 /dev/nvme0n1p2 rw\n2 1 8:1 / " +
                                          mountPoint.parent_path().string() +
                                          "/backup\\040drive rw - ext4 /dev/sdb1 rw\n");
    };
    EXPECT_TRUE(byId(Destinations::discover(false), "folder:Drive").available);
}

// Case folds by Unicode's rules, but an id whose folder name is not UTF-8 is
// matched by its own bytes only: every such byte would read as U+FFFD.
TEST_F(DestinationsTest, IdsMatchWithoutCaseButUnreadableBytesOnlyThemselves) {
    std::vector<BackupDestination> list = {
        {"folder:\xc3\x89t\xc3\xa9", DestinationKind::folder, "Summer", "/s", std::nullopt, true, std::nullopt},
        {"folder:a\xff", DestinationKind::folder, "Odd", "/o", std::nullopt, true, std::nullopt},
    };
    // The ASCII letter is changed too, and still fails, because an id that is not UTF-8 is
    // compared byte for byte as a whole.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"FOLDER:\xc3\xa9T\xc3\x89", "Summer"},  // "FOLDER:éTÉ"
        {"folder:a\xff", "Odd"},
        {"folder:A\xff", std::nullopt},
        {"folder:a\xfe", std::nullopt},
    };
    for (const auto& [query, name] : cases) {
        auto found = Destinations::match(query, list);
        // The query is streamed into the failure message, so a failing case shows which input it
        // was.
        EXPECT_EQ(found ? std::optional(found->name) : std::nullopt, name) << query;
    }
}

TEST_F(DestinationsTest, ResolvingAnUnavailableDestinationSaysWhy) {
    auto list = sampleList();
    // The id matches without case, and because the entry is unavailable, resolve throws with the
    // entry's note added.
    EXPECT_EQ(messageOf([&] { Destinations::resolve("folder:archive", list); }),
              "Backup destination “Archive” isn’t available right now. "
              "Folder not available right now (external drive not connected?)");
    // With no note, the message ends with the space that would come before one.
    EXPECT_EQ(messageOf([&] { Destinations::resolve("Bare", list); }),
              "Backup destination “Bare” isn’t available right now. ");
    // A match by id comes first even when a folder of that path exists.
    EXPECT_TRUE(Destinations::match("FOLDER:ARCHIVE", list).has_value());
}

TEST_F(DestinationsTest, ResolvesAFolderPath) {
    fs::path backups = folder("Backups");
    // A string that matches no id or name is taken as a path. The tilde is expanded, and the full
    // path becomes both the id and the path.
    auto found = Destinations::resolve("~/Backups", sampleList());
    EXPECT_EQ(found.id, backups.string());
    EXPECT_EQ(found.kind, DestinationKind::folder);
    // The display name is the folder's last component.
    EXPECT_EQ(found.name, "Backups");
    EXPECT_EQ(found.path, backups.string());
    EXPECT_TRUE(found.available);
    EXPECT_FALSE(found.note);
    // Trailing "/./" is normalised away, and an empty list still allows a path.
    EXPECT_EQ(Destinations::resolve(backups.string() + "/./", std::vector<BackupDestination>{}).path, backups.string());

    EXPECT_EQ(messageOf([&] { Destinations::resolve("~/Missing", sampleList()); }),
              "Destination folder doesn’t exist: " + home.home() + "/Missing");
}

TEST_F(DestinationsTest, UnknownDestinationListsEveryCandidateId) {
    // Every id is listed in list order, separated by commas.
    EXPECT_EQ(messageOf([&] { Destinations::resolve("nas", sampleList()); }),
              "No backup destination “nas”. Available: icloud, folder:Archive, folder:Bare, rclone:b. "
              "You can also pass a folder path.");
    // An empty list is written as (none).
    EXPECT_EQ(messageOf([&] { Destinations::resolve("nas", std::vector<BackupDestination>{}); }),
              "No backup destination “nas”. Available: (none). You can also pass a folder path.");
}

TEST_F(DestinationsTest, ResolveDiscoversWhenGivenNoList) {
    icloud->isSignedIn = [] { return true; };
    folder("Library/Mobile Documents/com~apple~CloudDocs");
    folder("Disks/T7");
    addCustom("T7", "~/Disks/T7");
    EXPECT_EQ(Destinations::resolve("icloud").kind, DestinationKind::icloud);
    // With no list, resolve runs discovery itself. folder:t7 matches folder:T7 without case and
    // gets the expanded path.
    EXPECT_EQ(Destinations::resolve("folder:t7").path, home.home() + "/Disks/T7");
}

TEST(DestinationRecords, JSONLeavesOutAbsentFieldsAndRejectsUnknownKinds) {
    BackupDestination remote{"rclone:b", DestinationKind::rclone, "rclone · b", std::nullopt, "b:", true, std::nullopt};
    json encoded = remote;
    // Optional fields that are absent, here the path and the note, are left out of the JSON
    // instead of being written as null.
    EXPECT_EQ(encoded, (json{{"id", "rclone:b"},
                             {"kind", "rclone"},
                             {"name", "rclone · b"},
                             {"rcloneRemote", "b:"},
                             {"available", true}}));
    EXPECT_EQ(encoded.get<BackupDestination>(), remote);

    // Every kind must come back unchanged from its JSON form.
    for (auto kind :
         {DestinationKind::icloud, DestinationKind::googleDrive, DestinationKind::dropbox, DestinationKind::oneDrive,
          DestinationKind::box, DestinationKind::cloudFolder, DestinationKind::rclone, DestinationKind::folder})
        EXPECT_EQ(json(kind).get<DestinationKind>(), kind);
    EXPECT_EQ(json(DestinationKind::googleDrive), "googleDrive");
    encoded["kind"] = "nas";
    EXPECT_ANY_THROW(encoded.get<BackupDestination>());
    encoded["kind"] = "rclone";
    encoded.erase("available");
    // available is required, so decoding fails without it.
    EXPECT_ANY_THROW(encoded.get<BackupDestination>());
}

// Platform pieces

TEST(Host, ComputerNamePrefersThePrettyName) {
    // The pretty name from the given text wins over the host name, once its quotes are removed.
    EXPECT_EQ(Host::computerName("PRETTY_HOSTNAME=\"Lena's Laptop\"\nCHASSIS=laptop\n", "lena-pc"), "Lena's Laptop");
    // Slashes and colons in the name become dashes.
    EXPECT_EQ(Host::computerName("PRETTY_HOSTNAME='Studio: 2/3'\n", "x"), "Studio- 2-3");
    // Commented lines are skipped and backslash escapes are undone.
    EXPECT_EQ(Host::computerName("# PRETTY_HOSTNAME=No\nPRETTY_HOSTNAME=Plain\\ Name\n", "x"), "Plain Name");
    // An empty pretty name falls back to the host name, which gets the same dash replacement.
    EXPECT_EQ(Host::computerName("PRETTY_HOSTNAME=\"\"\n", "build:box"), "build-box");
    EXPECT_EQ(Host::computerName(std::nullopt, "host"), "host");
    // With no usable name at all, the fixed fallback is returned.
    EXPECT_EQ(Host::computerName(std::nullopt, ""), "Mac");
    EXPECT_EQ(Host::computerName(std::nullopt, std::nullopt), "Mac");
    // The form without arguments reads the running machine, so only its shape is checked.
    std::string here = Host::computerName();
    EXPECT_FALSE(here.empty());
    EXPECT_EQ(here.find_first_of("/:"), std::string::npos);
}

TEST(ICloud, LinuxHasNoAccountAndReleasesNothing) {
    ScopedHome home;
    // With no hooks set, the defaults are not signed in, report nothing as uploaded or
    // downloading, and give a value from evict.
    EXPECT_FALSE(ICloud::isSignedIn());
    auto status = ICloud::itemStatus(home.home());
    EXPECT_FALSE(status.isUploaded);
    EXPECT_FALSE(status.downloadingStatus);
    EXPECT_TRUE(ICloud::evict(home.home()).has_value());
    EXPECT_EQ(ICloud::driveFolder(), home.home() + "/Library/Mobile Documents/com~apple~CloudDocs");
    EXPECT_EQ(ICloud::containersFolder(), home.home() + "/Library/Mobile Documents");
}

TEST(ICloud, HooksStandInForASignedInMachineAndAreRestored) {
    {
        std::vector<std::string> evicted;
        ScopedHooks<ICloud::Hooks> hooks;
        hooks->isSignedIn = [] { return true; };
        hooks->itemStatus = [](const std::string&) {
            return ICloud::ItemStatus{true, ICloud::DownloadingStatus::current};
        };
        hooks->evict = [&](const std::string& path) {
            evicted.push_back(path);
            return std::optional<std::string>();
        };
        EXPECT_TRUE(ICloud::isSignedIn());
        EXPECT_EQ(ICloud::itemStatus("/f").downloadingStatus, ICloud::DownloadingStatus::current);
        EXPECT_FALSE(ICloud::evict("/f"));
        EXPECT_EQ(evicted, std::vector<std::string>{"/f"});
    }
    // The scope above has ended, so the default sign-in state is back.
    EXPECT_FALSE(ICloud::isSignedIn());
    {
        // A hook not replaced keeps the Linux behaviour.
        ScopedHooks<ICloud::Hooks> hooks;
        hooks->isSignedIn = [] { return true; };
        EXPECT_FALSE(ICloud::itemStatus("/f").isUploaded);
        EXPECT_TRUE(ICloud::evict("/f"));
    }
}
