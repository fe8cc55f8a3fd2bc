#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include "TestSupport.hpp"
#include "clean/Cleaner.hpp"
#include "clean/SuggestionTypes.hpp"
#include "platform/Trash.hpp"

using namespace testing_support;

namespace {

using Trash::ItemOrigin;
using Trash::Stamp;

class EmptyingTest : public HomeTest {
protected:
    ScopedHooks<Trash::Hooks> trash;
    const fs::path files = Trash::filesFolder();

    /// The Trash suggestion, measured as an analysis measures it.
    static Suggestion measuredSuggestion() {
        Suggestion empty("trash", "system", "Trash", "d", {Trash::filesFolder()}, 1, Risk::review,
                         CleanAction::emptyTrash);
        Trash::allocatedSize(Trash::trashFolders(), &empty.measuredTrash);
        return empty;
    }
};

const std::string movedSinceText =
    " 1 item moved to the Trash since the suggestion was made was kept; ostrevane empty-trash --confirm empties it.";

struct ReuseCase {
    const char* disk;
    /// Whether another item took the measured one's inode and name.
    bool replaced;
    /// The change times of the measured item and of what holds its name at
    /// the emptying, and what their origins read.
    Stamp measuredChange, laterChange;
    ItemOrigin measuredOrigin, laterOrigin;
    bool kept;
    /// The line a kept item gets; none when it is counted as moved there since.
    std::optional<std::string> line;
};

}  // namespace

// Another program removes a measured item and puts a new one under its name,
// which gets the freed inode. Only what the disk offers can tell them apart:
// the inode's generation, the birth time, else a change time stamped after
// the measurement.
TEST_F(EmptyingTest, AnItemPutOnTheMeasuredInodeUnderItsNameIsKept) {
    const int64_t now = Trash::stampNow().seconds;
    const Stamp hourAgo{now - 3600, 0};
    const std::string indistinct =
        "Changed just as the suggestion measured it, and this disk can’t tell it from an item put in its place "
        "since; kept";
    const std::vector<ReuseCase> cases = {
        {"generations differ, same second", true, {now, 0}, {now, 0}, {7, {}}, {8, {}}, true, std::nullopt},
        {"birth times differ, same second",
         true,
         {now, 0},
         {now, 0},
         {0, hourAgo},
         {0, Stamp{now, 0}},
         true,
         std::nullopt},
        {"nothing to tell, whole seconds", true, {now, 0}, {now, 0}, {}, {}, true, indistinct},
        // A clock of two-second steps may have stamped a later item so.
        {"nothing to tell, whole seconds, the second before",
         false,
         {now - 1, 0},
         {now - 1, 0},
         {},
         {},
         true,
         indistinct},
        {"nothing to tell, nanoseconds differ", true, {now - 3600, 500}, {now - 3600, 700}, {}, {}, true, std::nullopt},
        {"nothing to tell, the measured item itself", false, hourAgo, hourAgo, {}, {}, false, std::nullopt},
    };
    for (const ReuseCase& test : cases) {
        SCOPED_TRACE(test.disk);
        writeFile(files / "big.bin", 20);
        struct stat measured {};
        ASSERT_EQ(::lstat((files / "big.bin").c_str(), &measured), 0);
        bool replaced = false;
        trash->statusAt = [&, real = trash.previous().statusAt](int folder, const std::string& name,
                                                                struct stat& status) {
            const int error = real(folder, name, status);
            if (error != 0 || name != "big.bin") return error;
            if (replaced) status.st_ino = measured.st_ino;
            const Stamp change = replaced ? test.laterChange : test.measuredChange;
            status.st_ctim = {static_cast<time_t>(change.seconds), static_cast<long>(change.nanoseconds)};
            return error;
        };
        trash->originAt = [&](int, const std::string&, unsigned, ino_t) -> std::optional<ItemOrigin> {
            return replaced ? test.laterOrigin : test.measuredOrigin;
        };
        Suggestion suggestion = measuredSuggestion();
        // Measured in the second the stamps above were made from, whenever
        // the clock ticked since.
        for (auto& item : suggestion.measuredTrash) item.second.since = Stamp{now, 0};
        if (test.replaced) {
            fs::remove(files / "big.bin");
            writeFile(files / "big.bin", 10);
            replaced = true;
        }

        const CleanResult result = Cleaner::apply(suggestion, false);
        EXPECT_EQ(fs::exists(files / "big.bin"), test.kept) << result.message;
        if (test.line)
            EXPECT_EQ(result.failed, (std::vector<CleanFailure>{{(files / "big.bin").string(), *test.line}}));
        else
            EXPECT_TRUE(result.failed.empty());
        EXPECT_EQ(result.message.ends_with(movedSinceText), test.kept && !test.line) << result.message;
        fs::remove(files / "big.bin");
    }
}

// Another program changes what a measured folder holds, deep down: the
// folder's own identity does not change, what it holds does.
TEST_F(EmptyingTest, AMeasuredFolderIsDeletedOnlyWhenItHoldsWhatWasMeasured) {
    // A disk that tells every item to be the one measured.
    trash->originAt = [](int, const std::string&, unsigned, ino_t) { return std::optional<ItemOrigin>({1, {}}); };
    const fs::path file = files / "proj/sub/a.bin";
    // What a file put on a freed inode number shows, where a disk reuses it.
    ino_t reusedInode = 0;
    trash->entryStatus = [&, real = trash.previous().entryStatus](int folder, const char* name, struct statx& status) {
        const int error = real(folder, name, status);
        if (error == 0 && reusedInode != 0 && name == std::string("a.bin")) status.stx_ino = reusedInode;
        return error;
    };
    // Puts the modification time of `path` back after `change`.
    auto keepingTimes = [](const fs::path& path, const std::function<void()>& change) {
        const auto time = fs::last_write_time(path);
        change();
        fs::last_write_time(path, time);
    };
    struct Change {
        const char* what;
        std::function<void()> make;
        bool changed;
    };
    const std::vector<Change> changes = {
        {"untouched", [] {}, false},
        {"a file moved in", [&] { fs::rename(writeFile(home.path("unshown.bin"), 12'000), file.parent_path() / "b"); },
         true},
        {"a file's size changed, its times put back",
         [&] { keepingTimes(file, [&] { fs::resize_file(file, 6'000); }); }, true},
        {"a file put on the inode number of the one it replaced, with its size and times",
         [&] {
             keepingTimes(file.parent_path(), [&] {
                 keepingTimes(file, [&] {
                     struct stat replaced {};
                     ::lstat(file.c_str(), &replaced);
                     fs::remove(file);
                     writeFile(file, 12'000, 'y');
                     reusedInode = replaced.st_ino;
                 });
             });
         },
         true},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        writeFile(file, 12'000);
        const Suggestion suggestion = measuredSuggestion();
        change.make();

        const CleanResult result = Cleaner::apply(suggestion, false);
        EXPECT_EQ(fs::exists(file), change.changed);
        if (change.changed) {
            EXPECT_EQ(result.failed, (std::vector<CleanFailure>{{(files / "proj").string(),
                                                                 "Changed since the suggestion measured it; kept"}}));
            EXPECT_EQ(result.message,
                      "The Trash wasn’t emptied completely: 0 items deleted, freeing about 0 KB; 1 not emptied. "
                      "ostrevane empty-trash --confirm empties what was kept.");
        } else {
            EXPECT_TRUE(result.failed.empty());
            EXPECT_TRUE(result.message.starts_with("Emptied the Trash (1 item)")) << result.message;
        }
        fs::remove_all(files / "proj");
        reusedInode = 0;
    }
}

// The moment the emptying starts on a measured folder, another program
// exchanges one of its subfolders with a folder of the user's outside the
// Trash. The emptying never goes into it, through the suggestion or not.
TEST_F(EmptyingTest, AFolderSwappedIntoAMeasuredItemIsNeverGoneInto) {
    trash->originAt = [](int, const std::string&, unsigned, ino_t) { return std::optional<ItemOrigin>({1, {}}); };
    const fs::path precious = home.path("precious");
    for (const bool everything : {false, true}) {
        SCOPED_TRACE(everything ? "everything" : "through the suggestion");
        writeFile(precious / "thesis.txt", 10);
        writeFile(files / "D/a.bin", 10);
        writeFile(files / "D/sub/b.bin", 10);
        writeFile(files / "other.bin", 10);
        const Suggestion suggestion = measuredSuggestion();
        trash->removeItem = [&, real = trash.previous().removeItem](int folder, const std::string& name,
                                                                    const std::string& path, const auto& measured,
                                                                    auto& unmeasured) {
            if (name == "D")
                ::renameat2(AT_FDCWD, (files / "D/sub").c_str(), AT_FDCWD, precious.c_str(), RENAME_EXCHANGE);
            real(folder, name, path, measured, unmeasured);
        };

        const CleanResult result = everything ? Cleaner::emptyTrash() : Cleaner::apply(suggestion, false);
        EXPECT_TRUE(fs::exists(files / "D/sub/thesis.txt"));
        EXPECT_TRUE(fs::exists(precious / "b.bin"));
        EXPECT_EQ(entriesOf(files), std::vector<std::string>{"D"});
        EXPECT_EQ(entriesOf(files / "D"), std::vector<std::string>{"sub"});
        EXPECT_EQ(result.failed,
                  (std::vector<CleanFailure>{{(files / "D/sub").string(),
                                              "Swapped for another item since it was measured; kept whole, nothing "
                                              "in it deleted"}}));
        trash->removeItem = trash.previous().removeItem;
        fs::remove_all(files / "D");
        fs::remove_all(precious);
    }
}

// During a long emptying another program swaps a measured item that is still
// to come for a new one under the same name, on a disk that tells nothing of
// an inode's origin: the last look before each removal finds another inode.
TEST_F(EmptyingTest, AnItemSwappedUnderItsNameWhileTheTrashIsEmptiedIsKept) {
    writeFile(files / "first.bin", 20);
    writeFile(files / "second.bin", 20);
    trash->statusAt = [real = trash.previous().statusAt](int folder, const std::string& name, struct stat& status) {
        const int error = real(folder, name, status);
        // Changed long before the measurement, as far as the disk says.
        if (error == 0) status.st_ctim.tv_sec -= 3600;
        return error;
    };
    trash->originAt = [](int, const std::string&, unsigned, ino_t) { return std::optional<ItemOrigin>(ItemOrigin{}); };
    const Suggestion suggestion = measuredSuggestion();
    std::string swapped;
    trash->removeItem = [&, real = trash.previous().removeItem](int folder, const std::string& name,
                                                                const std::string& path, const auto& measured,
                                                                auto& unmeasured) {
        if (swapped.empty()) {
            swapped = name == "first.bin" ? "second.bin" : "first.bin";
            fs::rename(files / swapped, home.path("measured.bin"));
            writeFile(files / swapped, 10);
        }
        real(folder, name, path, measured, unmeasured);
    };

    const CleanResult result = Cleaner::apply(suggestion, false);
    EXPECT_EQ(entriesOf(files), (std::vector<std::string>{swapped}));
    EXPECT_EQ(fs::file_size(files / swapped), 10u);
    EXPECT_TRUE(result.message.ends_with(movedSinceText)) << result.message;
}
