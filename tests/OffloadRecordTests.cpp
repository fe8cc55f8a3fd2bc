// The destinations an offload compares: the folder it holds, never what its
// path leads to later.
#include "TestDestinations.hpp"
#include "TestSupport.hpp"
#include "backup/Backup.hpp"

using namespace testing_support;

namespace {

class OffloadRecordTest : public HomeTest {
protected:
    fs::path file = home.path("Projects/p1/a.txt");
    fs::path drive = home.scratch() / "drive";

    void SetUp() override { fs::create_directories(drive); }
};

}  // namespace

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
