// The explorer page's decisions: crumbs, the menu's entries and enablement,
// the confirm requests, the child rows and the stored map mode.
#include <gtest/gtest.h>

#include "MapTrees.hpp"
#include "TestSupport.hpp"
#include "pages/Explorer.hpp"
#include "text/Localization.hpp"

using namespace map_trees;
using Kind = ExplorerMenuEntry::Kind;

namespace {
// Home path passed in the menu state and used as the prefix of the nodes' paths; these tests
// create nothing under it.
const std::string home = "/home/ada";

// Reduces a menu to its kinds in order, so a single comparison checks which entries appear, their
// order and where the dividers fall.
std::vector<Kind> kinds(const std::vector<ExplorerMenuEntry>& entries) {
    std::vector<Kind> result;
    for (const auto& entry : entries) result.push_back(entry.kind);
    return result;
}

// Returns the first entry of the given kind and throws when the menu lacks it, so a missing entry
// fails the test instead of reading past the end.
const ExplorerMenuEntry& entry(const std::vector<ExplorerMenuEntry>& entries, Kind kind) {
    for (const auto& e : entries)
        if (e.kind == kind) return e;
    throw std::runtime_error("no such entry");
}

// Builds an available destination whose id and name are both the given name; the offload check
// below expects "offload <path> NAS" because of this.
BackupDestination destination(const std::string& name) {
    BackupDestination d;
    d.id = name;
    d.name = name;
    d.available = true;
    return d;
}
}  // namespace

// A path under the root gives the root crumb and then one crumb per component, each carrying its
// cumulative path. The root itself and a path outside it both give only the root crumb. The parent
// of a top-level folder is "/".
TEST(ExplorerCrumbs, NestedFolderBelowTheRoot) {
    EXPECT_EQ(Explorer::crumbs("/r", "/r/Library/Caches"),
              (std::vector<Crumb>{{"/r", "/r"}, {"Library", "/r/Library"}, {"Caches", "/r/Library/Caches"}}));
    EXPECT_EQ(Explorer::crumbs("/r", "/r"), (std::vector<Crumb>{{"/r", "/r"}}));
    EXPECT_EQ(Explorer::crumbs("/r", "/elsewhere/x"), (std::vector<Crumb>{{"/r", "/r"}}));
    EXPECT_EQ(Explorer::parentPath("/r/Library/Caches"), "/r/Library");
    EXPECT_EQ(Explorer::parentPath("/r"), "/");
}

// When the root is the scoped home, its crumb is named "~", while the deeper crumbs keep their
// real paths.
TEST(ExplorerCrumbs, HomeRootReadsTilde) {
    testing_support::ScopedHome scoped;
    const std::string root = scoped.home();
    const auto crumbs = Explorer::crumbs(root, root + "/Library/Caches");
    ASSERT_EQ(crumbs.size(), 3u);
    EXPECT_EQ(crumbs[0].name, "~");
    EXPECT_EQ(crumbs[2].path, root + "/Library/Caches");
}

// The folder lies inside Mobile Documents; the file's name only contains those words and does not.
TEST(ExplorerMenu, VisibilityFollowsKindICloudAndDestinations) {
    const FileNode folderNode = folder(home + "/Library/Mobile Documents/com~x", {});
    const FileNode fileNode = file(home + "/Mobile Documents Copy", 10);
    ExplorerMenuState state{home, std::nullopt, false, {destination("NAS"), destination("Drive")}, std::nullopt};

    // The iCloud folder with two destinations gets open, the evict group and the backup/offload
    // group, each set off by dividers, with trash last.
    EXPECT_EQ(kinds(Explorer::menu(folderNode, state)),
              (std::vector<Kind>{Kind::open, Kind::reveal, Kind::copyPath, Kind::divider, Kind::evict, Kind::divider,
                                 Kind::backupTo, Kind::offloadTo, Kind::divider, Kind::trash}));
    // The offload entry carries every destination offered, two here.
    EXPECT_EQ(entry(Explorer::menu(folderNode, state), Kind::offloadTo).destinations.size(), 2u);

    // Once destinations are cleared, the file keeps only reveal, copy path and trash, separated by
    // a single divider.
    state.destinations.clear();
    EXPECT_EQ(kinds(Explorer::menu(fileNode, state)),
              (std::vector<Kind>{Kind::reveal, Kind::copyPath, Kind::divider, Kind::trash}));
}

// A refusal disables trash and offload but not evict; busy disables trash and evict; open and
// backup stay enabled in all four cases.
TEST(ExplorerMenu, EnablementTable) {
    const FileNode node = folder(home + "/Library/Mobile Documents", {});
    struct Case {
        bool refused, busy, trashEnabled, evictEnabled;
    };
    // Trace of the second case: refused and not busy gives trash off, evict on, and offload off.
    for (const Case& c : {Case{false, false, true, true}, Case{true, false, false, true},
                          Case{false, true, false, false}, Case{true, true, false, false}}) {
        // The same optional is passed as both the trash refusal and the state's last field, so
        // both entries' reasons compare against it; the expected reason is "" when there is no
        // refusal.
        const std::optional<std::string> refusal = c.refused ? std::optional<std::string>("protected folder")
                                                             : std::nullopt;
        const auto entries = Explorer::menu(node, {home, refusal, c.busy, {destination("NAS")}, refusal});
        EXPECT_EQ(entry(entries, Kind::trash).enabled, c.trashEnabled) << c.refused << c.busy;
        EXPECT_TRUE(entry(entries, Kind::trash).destructive);
        EXPECT_EQ(entry(entries, Kind::evict).enabled, c.evictEnabled) << c.refused << c.busy;
        EXPECT_TRUE(entry(entries, Kind::open).enabled);
        EXPECT_TRUE(entry(entries, Kind::backupTo).enabled);
        // An archive ends with the same move to the Trash: refused alike, and both say why.
        EXPECT_EQ(entry(entries, Kind::offloadTo).enabled, !c.refused) << c.refused << c.busy;
        EXPECT_EQ(entry(entries, Kind::offloadTo).reason, refusal.value_or(""));
        EXPECT_EQ(entry(entries, Kind::trash).reason, refusal.value_or(""));
    }
}

TEST(ExplorerRequests, TextsDestructivenessAndActions) {
    // One child of 5.4 GB, so the messages begin with that size formatted by Fmt::bytes.
    const FileNode node = folder(home + "/Library/Mobile Documents/Videos", files(home + "/v", {5'400'000'000}));
    std::vector<std::string> calls;
    ExplorerActions actions{
        [&](const std::vector<std::string>& paths, const Cleaner::ShownItems&) {
            calls.push_back("trash " + paths.at(0));
        },
        [&](const std::vector<std::string>& paths, const std::string& key) {
            calls.push_back("evict " + paths.at(0) + " " + key);
        },
        nullptr,
        [&](const std::string& path, const BackupDestination& d) { calls.push_back("offload " + path + " " + d.id); }};

    // The same node asked twice: the flag picks the iCloud warning over the restorable-from-Trash
    // note, and the two requests get different ids.
    const ConfirmRequest iCloud = Explorer::askTrash(node, true, actions);
    const ConfirmRequest plain = Explorer::askTrash(node, false, actions);
    EXPECT_EQ(iCloud.title, L("把“%@”移到废纸篓?", "Videos"));
    EXPECT_EQ(
        iCloud.message,
        Fmt::bytes(node.size) +
            L(" · 它在 iCloud 里:移到废纸篓后,会同时从 iCloud 和你的其他设备上消失。只想腾出这台电脑的空间,请取消,改用右键菜单里的“释放本地副本”。"));
    EXPECT_EQ(plain.message, L("%@ · 可以从废纸篓恢复,清倒废纸篓后才真正释放空间。", Fmt::bytes(node.size)));
    EXPECT_TRUE(iCloud.destructive);
    EXPECT_NE(iCloud.id, plain.id);

    // Evicting is not destructive, and its confirm button reuses the menu's evict wording.
    const ConfirmRequest evict = Explorer::askEvict(node, actions);
    EXPECT_FALSE(evict.destructive);
    EXPECT_EQ(evict.confirm, L("释放本地副本"));

    const ConfirmRequest offload = Explorer::askOffload(node, destination("NAS"), actions);
    EXPECT_TRUE(offload.destructive);  // the local copy ends in the Trash
    EXPECT_EQ(offload.title, L("归档“%@”到 %@?", "Videos", "NAS"));

    // Running the three actions records one call each, in order, all with the node's path; the
    // evict call carries the key "explorer-evict".
    iCloud.action();
    evict.action();
    offload.action();
    EXPECT_EQ(calls, (std::vector<std::string>{"trash " + node.path, "evict " + node.path + " explorer-evict",
                                               "offload " + node.path + " NAS"}));
}

TEST(ExplorerRows, CapFractionsAndTints) {
    // 301 children: the first is 2000 bytes and the rest are 1000 bytes each.
    std::vector<int64_t> sizes(301, 1000);
    sizes[0] = 2000;
    const auto node = shared(folder("/r", files("/r", sizes)));
    const auto rows = Explorer::rows(node);
    // Rows are capped at 300. Fractions are taken against the largest child, so 2000/2000 gives
    // 1.0 and 1000/2000 gives 0.5.
    ASSERT_EQ(rows.size(), 300u);
    EXPECT_DOUBLE_EQ(rows[0].fraction, 1.0);
    EXPECT_DOUBLE_EQ(rows[1].fraction, 0.5);
    // Only the first eight rows get a tint, the swatch of their index; the ninth has none. An
    // empty folder gives no rows.
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(rows[i].tint, MapItem::swatch(static_cast<int>(i))) << i;
    EXPECT_FALSE(rows[8].tint);
    EXPECT_TRUE(Explorer::rows(shared(folder("/e", {}))).empty());
}

TEST(ExplorerModes, StoredValues) {
    EXPECT_EQ(ExplorerModes::shown("grid"), ExplorerMode::grid);
    EXPECT_EQ(ExplorerModes::shown("terrain"), ExplorerMode::terrain);
    // "mosaic" is still shown as voronoi, but fromRaw rejects it as a stored value.
    EXPECT_EQ(ExplorerModes::shown("mosaic"), ExplorerMode::voronoi);
    EXPECT_FALSE(ExplorerModes::fromRaw("mosaic"));
    EXPECT_EQ(ExplorerModes::label(ExplorerMode::voronoi), "Voronoi");
}

// The window's Move to Trash moves the item its menu found: a file put in its
// place before the confirm stays, with the reason, while the one shown moves.
TEST(ExplorerRequests, MoveToTrashActsOnTheItemTheMenuFound) {
    // Runs once with the item left alone and once with it replaced after the request is made.
    for (const bool replaced : {false, true}) {
        testing_support::ScopedHome scoped;
        const fs::path item = testing_support::writeFile(scoped.path("Downloads/setup.iso"), 4096);
        const FileNode node = folder(item.string(), {});
        CleanResult result;
        ExplorerActions actions;
        actions.trash = [&](const std::vector<std::string>& paths, const Cleaner::ShownItems& shown) {
            result = Cleaner::trash(paths, false, &shown);
        };
        // The shown item is captured when the request is made, before any replacement, so the
        // trash compares the file on disk against that record.
        const ConfirmRequest request = Explorer::askTrash(node, false, actions, Cleaner::shownItem(item.string()));
        // Removing and rewriting leaves a new file at the same path with the same size.
        if (replaced) {
            fs::remove(item);
            testing_support::writeFile(item, 4096);
        }

        // A replaced item stays on disk and is listed as failed with its reason; an untouched item
        // is trashed.
        request.action();
        EXPECT_EQ(fs::exists(item), replaced);
        if (replaced)
            EXPECT_EQ(result.failed, (std::vector<CleanFailure>{{item.string(), L("显示之后有改动")}}));
        else
            EXPECT_EQ(result.trashed, std::vector<std::string>{item.string()});
    }
}
