// Every act on a measured item moves the very item that was measured: not
// another file that took its inode number, nor another item renamed into its
// place since a dry run showed it; and a disk that renumbers inodes on a
// rename, or can't rename a folder at all, is said as it is.
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>

#include "TestSupport.hpp"
#include "clean/Cleaner.hpp"
#include "clean/SeenPlaces.hpp"
#include "config/Rclone.hpp"
#include "platform/Trash.hpp"
#include "scan/ScanStore.hpp"
#include "service/MCPServer.hpp"
#include "text/Localization.hpp"

using namespace testing_support;

namespace {

constexpr int64_t MB = 1'000'000;

class ItemIdentityTest : public HomeTest {
protected:
    ScopedHooks<ScanStore::Hooks> memory{ScanStore::Hooks::emptyMemory()};
    ScopedHooks<Rclone::Hooks> rclone;
    std::shared_ptr<MCPServer> server = MCPServer::make(stdin, stdout, stderr);

    void SetUp() override {
        rclone->locate = [] { return std::optional<std::string>(); };
    }
    json call(const std::string& tool, const json& arguments) {
        return JSONOut::parse(server->call(tool, arguments, std::nullopt));
    }
    void startOver() {
        for (const char* folder : {"Downloads", "team", ".local/share/Trash"}) fs::remove_all(home.path(folder));
        ScanStore::invalidate();
        server = MCPServer::make(stdin, stdout, stderr);
    }
};

/// Puts `record` on the inode the file at `item` has now, as ext4 does when
/// it hands a freed inode number to the next new file.
void takenOver(SeenFolder& record, const fs::path& item) {
    struct stat status {};
    ASSERT_EQ(::lstat(item.c_str(), &status), 0);
    record.device = status.st_dev;
    record.inode = status.st_ino;
}

}  // namespace

// ~/Downloads/app.deb is scanned, then deleted and replaced by a file that
// takes its inode number: whether smaller, or of its very size and times,
// the clean (from the stored scan) and the MCP apply (after a dry run that
// showed the 70 MB) leave it. A record stored before records kept what tells
// items apart can't tell, and leaves it too; the installer left alone goes.
TEST_F(ItemIdentityTest, AnInstallerReplacedOnItsInodeNumberStays) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> replace;
        bool olderRecord;
        std::string reason;
    };
    const std::string changed = L("扫描之后有改动;请运行 `ostrevane scan --refresh`");
    const Case cases[] = {
        {"left alone", nullptr, false, ""},
        {"a smaller file",
         [](const fs::path& item) {
             fs::remove(item);
             allocate(item, 50 * MB);
         },
         false, changed},
        {"a file of its size and times",
         [](const fs::path& item) {
             struct stat before {};
             ::lstat(item.c_str(), &before);
             fs::remove(item);
             allocate(item, 70 * MB);
             const struct timespec times[2] = {before.st_atim, before.st_mtim};
             ::utimensat(AT_FDCWD, item.c_str(), times, AT_SYMLINK_NOFOLLOW);
         },
         false, changed},
        {"a record of an older scan", nullptr, true, L("扫描没有核对它;`ostrevane scan --refresh` 会核对它")},
    };
    const fs::path item = home.path("Downloads/app.deb");
    for (const bool throughMCP : {false, true}) {
        for (const Case& c : cases) {
            startOver();
            allocate(item, 70 * MB);
            auto replaced = [&](SeenFolders& seen) {
                if (c.replace) c.replace(item);
                takenOver(seen.at(item.string()), item);
                if (c.olderRecord) seen.at(item.string()).mark.reset();
            };
            CleanResult result;
            if (throughMCP) {
                ASSERT_EQ(call("apply_suggestion", {{"id", "downloads-installers"}})["trashed"].size(), 1u) << c.what;
                replaced(server->session().dryRunSeen.at("downloads-installers"));
                result =
                    call("apply_suggestion", {{"id", "downloads-installers"}, {"confirm", true}}).get<CleanResult>();
            } else {
                ScanResult scan = ScanStore::scan(home.home(), SeenPlaces::scanOptions(home.home()), 900, true).result;
                replaced(*scan.seen);
                ScanStore::store(scan, home.home());
                result = JSONOut::decode<CleanResult>(
                    runCLI({"clean", "downloads-installers", "--execute", "--json"}).out);
            }
            const std::string how = std::string(c.what) + (throughMCP ? " (MCP)" : " (CLI)");
            EXPECT_EQ(fs::exists(item), !c.reason.empty()) << how;
            if (c.reason.empty())
                EXPECT_EQ(result.trashed, std::vector<std::string>{item.string()}) << how;
            else
                EXPECT_EQ(result.failed, (std::vector<CleanFailure>{{item.string(), c.reason}})) << how;
        }
    }
}

// On a group folder, another member renames the file a `move_to_trash` dry
// run showed away, and a folder of the user's into its place: the confirm
// leaves the folder, with the reason. So does a confirm of a copy a
// duplicate search listed, replaced since. What nothing touched moves.
TEST_F(ItemIdentityTest, AConfirmMovesOnlyWhatItsListingShowed) {
    struct Case {
        const char* what;
        const char* listing;
        bool renamedInto;
        std::string reason;
    };
    const Case cases[] = {
        {"the file the dry run showed", "move_to_trash", false, ""},
        {"a folder renamed into the dry run's path", "move_to_trash", true, L("试运行之后有改动")},
        {"a folder renamed into a duplicate's path", "find_duplicates", true, L("显示之后有改动")},
    };
    const fs::path shown = home.path("team/old.bin");
    for (const Case& c : cases) {
        startOver();
        writeFile(shown, 2 * MB);
        writeFile(home.path("team/copy.bin"), 2 * MB);
        const fs::path mine = writeFile(home.path("team/u1dir/thesis.txt"), 10).parent_path();
        if (std::string(c.listing) == "move_to_trash")
            ASSERT_EQ(call("move_to_trash", {{"paths", {shown.string()}}})["trashed"].size(), 1u) << c.what;
        else
            ASSERT_EQ(
                call("find_duplicates", {{"path", home.path("team").string()}, {"min_size_mb", 1}})["groups"].size(),
                1u)
                << c.what;
        if (c.renamedInto) {
            fs::rename(shown, home.path("team/elsewhere.bin"));
            fs::rename(mine, shown);
        }

        const auto result = call("move_to_trash", {{"paths", {shown.string()}}, {"confirm", true}}).get<CleanResult>();
        if (c.renamedInto) {
            EXPECT_TRUE(fs::exists(shown / "thesis.txt")) << c.what;
            EXPECT_EQ(result.failed, (std::vector<CleanFailure>{{shown.string(), c.reason}})) << c.what;
        } else {
            EXPECT_FALSE(fs::exists(shown)) << c.what;
            EXPECT_EQ(result.trashed, std::vector<std::string>{shown.string()}) << c.what;
        }
    }
}

// On a FUSE disk (an rclone mount) a rename may give the item a new inode
// number: what arrives under the name it was given is the item when its
// length and modification time are the item's, and is put back as before
// when they aren't. On any other disk a new number is another item.
TEST_F(ItemIdentityTest, WhereARenameRenumbersInodesWhatSurvivesTellsTheItemArrived) {
    struct Case {
        const char* what;
        long type;
        int64_t arrivingLength;
        bool moved;
    };
    const Case cases[] = {
        {"FUSE, as it was", FUSE_SUPER_MAGIC, 1000, true},
        {"FUSE, another length", FUSE_SUPER_MAGIC, 999, false},
        {"ext4, as it was", EXT4_SUPER_MAGIC, 1000, false},
    };
    const fs::path item = home.path("notes.txt");
    for (const Case& c : cases) {
        startOver();
        writeFile(item, 1000);
        ScopedHooks<Trash::MoveHooks> hooks;
        hooks->fileSystemType = [&](int) { return c.type; };
        hooks->afterRename = [&](int, const std::string& name) {
            // The disk's copy under a new number, with the item's times.
            const fs::path arrived = fs::path(Trash::filesFolder()) / name;
            struct stat before {};
            ::lstat(arrived.c_str(), &before);
            writeFile(home.path("renumbered"), static_cast<std::uintmax_t>(c.arrivingLength));
            const struct timespec times[2] = {before.st_atim, before.st_mtim};
            ::utimensat(AT_FDCWD, home.path("renumbered").c_str(), times, 0);
            fs::rename(home.path("renumbered"), arrived);
        };

        const CleanResult result = Cleaner::trash({item.string()}, false);
        EXPECT_EQ(fs::exists(item), !c.moved) << c.what;
        if (c.moved)
            EXPECT_EQ(result.trashed, std::vector<std::string>{item.string()}) << c.what;
        else
            EXPECT_EQ(result.failed,
                      (std::vector<CleanFailure>{{item.string(), L("%@ 在移动时被替换了,已放回原处", item.string())}}))
                << c.what;
    }
}

// A folder of an overlay's read-only lower layer can't be renamed (EXDEV):
// the clean says in words that the file system can't move it, and it stays
// with no record left in the Trash. EXDEV elsewhere keeps the system's words.
TEST_F(ItemIdentityTest, AFolderAnOverlayCantRenameIsSaidInWords) {
    const std::pair<long, std::string> cases[] = {
        {OVERLAYFS_SUPER_MAGIC, L("这个文件系统(overlayfs)不能把这个文件夹移到废纸篓:它来自 overlay 只读的下层")},
        {EXT4_SUPER_MAGIC, std::strerror(EXDEV)},
    };
    const fs::path folder = home.path("project");
    for (const auto& [type, reason] : cases) {
        startOver();
        writeFile(folder / "main.c", 10);
        ScopedHooks<Trash::MoveHooks> hooks;
        hooks->fileSystemType = [type = type](int) { return type; };
        hooks->rename = [](int, const std::string&, int, const std::string&) { return EXDEV; };

        const CleanResult result = Cleaner::trash({folder.string()}, false);
        EXPECT_EQ(result.failed, (std::vector<CleanFailure>{{folder.string(), reason}})) << type;
        EXPECT_TRUE(fs::exists(folder / "main.c")) << type;
        EXPECT_TRUE(fs::is_empty(Trash::infoFolder())) << type;
    }
}
