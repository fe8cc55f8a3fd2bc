/*
 * End-to-end tests of the trash, empty-trash, clean, scan and mcp commands, each run through
 * runCLI against the scratch home that HomeTest provides. A test writes files under that home,
 * runs the command words, and then checks the exit status, the exact or partial stdout and stderr
 * text or the parsed JSON, and what is left on disk and in the Trash folders. In the cases shown,
 * status 0 means every path went, 1 means at least one path was skipped or failed, and 2 means a
 * usage or confirmation error with nothing on stdout. trash only measures and reports until
 * --execute is given, and empty-trash refuses until --confirm is given.
 */
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "TestSupport.hpp"
#include "clean/Cleaner.hpp"
#include "clean/Suggestions.hpp"
#include "platform/Trash.hpp"
#include "scan/Scanner.hpp"

using namespace testing_support;

namespace {

// Tests match it with ends_with, so it has to be the very last text a plain-text dry run prints,
// leading newline included.
const std::string dryRunNote = "\nThis was a dry run; no files were changed. Add --execute to do it for real.\n";

class CleanCommandsTest : public HomeTest {
protected:
    // Where an item of this name lands in the Trash's files folder. This holds only when no
    // earlier item of the same name forced a rename.
    fs::path trashed(const std::string& name) const { return fs::path(Trash::filesFolder()) / name; }
};

}  // namespace

TEST_F(CleanCommandsTest, TrashWithoutPathsIsAUsageError) {
    // --execute alone names no path, so this has to be a usage error rather than an empty run.
    auto result = runCLI({"trash", "--execute"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Usage: ostrevane trash <path>... [--execute]\n");
}

TEST_F(CleanCommandsTest, TrashIsADryRunUntilExecuteIsGiven) {
    // A known size, so that the real move below can be checked byte for byte in the Trash.
    writeFile(home.path("Downloads/a.zip"), 100'000);

    // The ~ form is expanded for the move but shown back in ~ form, one item per indented line.
    auto dry = runCLI({"trash", "~/Downloads/a.zip"});
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_TRUE(dry.out.starts_with("Would move to the Trash: 1 item, ")) << dry.out;
    EXPECT_NE(dry.out.find("\n  ~/Downloads/a.zip\n"), std::string::npos) << dry.out;
    EXPECT_TRUE(dry.out.ends_with(dryRunNote)) << dry.out;
    EXPECT_TRUE(fs::exists(home.path("Downloads/a.zip")));
    // A dry run does not even create the Trash folder.
    EXPECT_FALSE(fs::exists(Trash::homeTrash()));

    // The absolute spelling of the same path, to show that both forms reach one item.
    auto real = runCLI({"trash", home.path("Downloads/a.zip").string(), "--execute"});
    EXPECT_EQ(real.status, 0) << real.err;
    EXPECT_TRUE(real.out.starts_with("Moved to the Trash: 1 item, ")) << real.out;
    EXPECT_NE(real.out.find(". Empty the Trash to free the space.\n"), std::string::npos) << real.out;
    // No dry-run wording at all on a real run.
    EXPECT_EQ(real.out.find("dry run"), std::string::npos);
    EXPECT_FALSE(fs::exists(home.path("Downloads/a.zip")));
    EXPECT_EQ(fs::file_size(trashed("a.zip")), 100'000u);
}

TEST_F(CleanCommandsTest, RefusedPathsAreListedAndFailTheRun) {
    writeFile(home.path("Downloads/keep.txt"));
    // Three paths: a protected folder, an existing file and a system folder. The one that can go
    // is still moved, but the two refusals make the run exit with 1.
    auto result = runCLI({"trash", "~/Documents", "~/Downloads/keep.txt", "/usr/bin", "--execute"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.out.find("Moved to the Trash: 1 item, "), std::string::npos) << result.out;
    EXPECT_NE(result.out.find(" 2 items skipped."), std::string::npos) << result.out;
    // Each refusal gets its own indented line in the form "path: reason", with the path in ~ form
    // where it lies in the home.
    EXPECT_NE(result.out.find("\n  ~/Documents: Protected folder: only its contents can be cleaned, not the folder "
                              "itself\n"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("\n  /usr/bin: Only items in your home folder, /tmp and external volumes "
                              "(/media, /run/media, /mnt) can be changed\n"),
              std::string::npos)
        << result.out;
    EXPECT_TRUE(fs::exists(trashed("keep.txt")));
}

// A home whose Trash can't be made (a system account's home is "/"): the
// item stays, and its line names that Trash and why, not the item.
TEST_F(CleanCommandsTest, AnItemWhoseHomeTrashCantBeMadeStaysAndItsLineNamesTheTrash) {
    writeFile(home.path("notes.txt"));
    // Its folders lead nowhere, as "/.local" does for a home of "/".
    fs::create_directory_symlink(home.scratch() / "nowhere", home.path(".local"));
    auto result = runCLI({"trash", "~/notes.txt", "--execute"});
    EXPECT_EQ(result.status, 1);
    // The reason names the Trash path that could not be made and the system error, and it ends
    // with "; not moved", so the item is left as it was.
    EXPECT_NE(result.out.find(" has no Trash this tool can use: " + Trash::homeTrash() +
                              " couldn’t be made or opened (" + std::string(std::strerror(ENOENT)) + "); not moved\n"),
              std::string::npos)
        << result.out;
    EXPECT_TRUE(fs::exists(home.path("notes.txt")));
}

TEST_F(CleanCommandsTest, JSONPrintsTheCleanResultOnly) {
    writeFile(home.path("old.log"), 5000);
    // Without --execute this is a dry run. The missing path alone is enough to make the status 1.
    auto result = runCLI({"trash", "~/old.log", "~/missing", "--json"});
    EXPECT_EQ(result.status, 1);
    json document = json::parse(result.out);
    EXPECT_EQ(document["dryRun"], true);
    EXPECT_EQ(document["trashed"], json::array({home.path("old.log").string()}));
    // The failure records the expanded absolute path, not the ~ form that was given.
    EXPECT_EQ(document["failed"],
              json::parse(R"([{"path":")" + home.path("missing").string() + R"(","reason":"Path doesn’t exist"}])"));
    // Only the CleanResult document is printed: six keys and no extra text, so the whole of stdout
    // parses as JSON.
    EXPECT_EQ(document.size(), 6u);
    // The byte count depends on how the file system allocates, so only its presence is checked.
    EXPECT_NE(result.out.find("\"bytes\""), std::string::npos);
    EXPECT_TRUE(fs::exists(home.path("old.log")));
}

TEST_F(CleanCommandsTest, EmptyTrashNeedsConfirmation) {
    writeFile(home.path("junk.bin"), 20'000);
    // Puts one item in the Trash so that the refusal below has something it could have deleted.
    ASSERT_EQ(runCLI({"trash", "~/junk.bin", "--execute"}).status, 0);

    // Without --confirm the command refuses with status 2, prints the error on stderr only, and
    // leaves the item in the Trash.
    auto refused = runCLI({"empty-trash"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "Error: Emptying the Trash can’t be undone. Add --confirm if you’re sure.\n");
    EXPECT_TRUE(fs::exists(trashed("junk.bin")));

    auto emptied = runCLI({"empty-trash", "--confirm"});
    EXPECT_EQ(emptied.status, 0) << emptied.err;
    // The message counts the items it removed, here the single junk.bin.
    EXPECT_TRUE(emptied.out.starts_with("Emptied the Trash (1 item), freeing about ")) << emptied.out;
    EXPECT_FALSE(fs::exists(trashed("junk.bin")));
    // The info records go with the items, so no orphaned .trashinfo is left behind.
    EXPECT_TRUE(fs::is_empty(Trash::infoFolder()));

    // Emptying a Trash that is already empty still succeeds, and its JSON reports a real run.
    auto again = runCLI({"empty-trash", "--confirm", "--json"});
    EXPECT_EQ(again.status, 0);
    json document = json::parse(again.out);
    EXPECT_EQ(document["dryRun"], false);
    // The free space of a busy disk moves on its own, so only the count is fixed.
    EXPECT_TRUE(document["message"].get<std::string>().starts_with("Emptied the Trash (0 items), freeing about "));
}

TEST_F(CleanCommandsTest, TextsFollowTheLanguage) {
    // The scoped Chinese home switches the texts for as long as it exists. The expected strings
    // use full-width punctuation, so they must match exactly.
    ScopedHome chinese("zh");
    writeFile(chinese.path("a.txt"));
    auto dry = runCLI({"trash", "~/a.txt"});
    EXPECT_TRUE(dry.out.starts_with("将移到废纸篓 1 项,共 ")) << dry.out;
    EXPECT_TRUE(dry.out.ends_with("\n这是试运行,没有改动任何文件。确认无误后加 --execute 执行。\n")) << dry.out;
    auto refused = runCLI({"empty-trash"});
    // The confirmation refusal is translated too, on stderr.
    EXPECT_EQ(refused.err, "错误: 清倒废纸篓不可恢复。确认后请加 --confirm。\n");
}

TEST_F(CleanCommandsTest, PathsAreTakenAsGivenAndBlankOnesRefused) {
    // Each spaced name has an unspaced sibling, so trimming a path would move the wrong file.
    writeFile(home.path("Downloads/ lead"));
    writeFile(home.path("Downloads/lead"));
    writeFile(home.path("Downloads/trail "));
    writeFile(home.path("Downloads/trail"));
    const fs::path previous = fs::current_path();
    // " lead" is relative, so it resolves against the current folder. That folder is switched for
    // the run only and restored before any assertion.
    fs::current_path(home.path("Downloads"));
    // A leading space, a trailing space, and a path that is nothing but a space.
    auto result = runCLI({"trash", " lead", "~/Downloads/trail ", " ", "--execute", "--json"});
    fs::current_path(previous);
    EXPECT_EQ(result.status, 1);
    json document = json::parse(result.out);
    EXPECT_EQ(document["trashed"],
              (json{home.path("Downloads/ lead").string(), home.path("Downloads/trail ").string()}));
    // The blank path is refused with its own reason and is reported exactly as it was given.
    EXPECT_EQ(document["failed"], json::parse(R"([{"path":" ","reason":"The path is blank"}])"));
    // Only the unspaced siblings remain, which proves the spaces were kept as part of the names.
    EXPECT_EQ(entriesOf(home.path("Downloads")), (std::vector<std::string>{"lead", "trail"}));
}

TEST_F(CleanCommandsTest, NamesThatAreNotUTF8StillGiveAValidReport) {
    // The \xe9 byte on its own is not valid UTF-8, yet the JSON report must still be produced and
    // read back.
    const std::string name = "caf\xe9.log";
    writeFile(home.path(name), 100);
    auto result = runCLI({"trash", "~/" + name, "~/missing-" + name, "--execute", "--json"});
    EXPECT_EQ(result.status, 1);
    // JSONOut::parse reads the report, and the paths compare equal to the raw bytes of the name.
    json document = JSONOut::parse(result.out);
    EXPECT_EQ(document["trashed"], (json{home.home() + "/" + name}));
    EXPECT_EQ(document["failed"][0]["path"], home.home() + "/missing-" + name);
    EXPECT_FALSE(fs::exists(home.path(name)));
}

TEST_F(CleanCommandsTest, ControlCharactersInNamesAreShownEscaped) {
    writeFile(home.path("odd/two\nlines"), 2'000'000);
    // A name holding escape sequences, a bell and a tab, any of which a terminal would act on if
    // printed raw.
    writeFile(home.path("odd/\x1b]0;owned\x07\x1b[31mred\tx"), 2'000'000);
    // A dry run over two existing names and one missing name with a carriage return, so the
    // escaping is tested on both the item list and the refusal list.
    auto trash = runCLI({"trash", "~/odd/two\nlines", "~/odd/\x1b]0;owned\x07\x1b[31mred\tx", "~/gone\rx"});
    auto scan = runCLI({"scan", "~/odd"});
    for (const auto& out : {trash.out, scan.out}) {
        // Neither the trash report nor the scan output may carry a raw ESC, BEL, tab or CR.
        EXPECT_EQ(out.find_first_of("\x1b\x07\t\r"), std::string::npos) << out;
        EXPECT_NE(out.find("two\\nlines"), std::string::npos) << out;
        EXPECT_NE(out.find("\\x1b]0;owned\\x07\\x1b[31mred\\tx"), std::string::npos) << out;
    }
    // A refused name is quoted in bash $'...' form, with the ~/ prefix kept outside the quotes.
    EXPECT_NE(trash.out.find("\n  ~/$'gone\\rx': Path doesn’t exist\n"), std::string::npos) << trash.out;
}

TEST_F(CleanCommandsTest, BidiOverridesAndC1ControlsAreEscapedInPlainOutputAndC1ControlsInJSON) {
    // U+202E is a right-to-left override that can reorder how a name displays.
    writeFile(home.path("odd/invoice\u202Efdp.exe"), 2'000'000);
    // A C1 control alone, a terminal's CSI: nothing else in the name asks for quotes.
    writeFile(home.path("odd/only\xc2\x9b"
                        "c1"),
              2'000'000);
    writeFile(home.path("odd/csi\xc2\x9b"
                        "31m\x7f"),
              2'000'000);
    // A plain-text scan has to escape both the override and the C1 bytes.
    auto plain = runCLI({"scan", "~/odd"});
    EXPECT_EQ(plain.out.find("\u202E"), std::string::npos) << plain.out;
    // Quoted as its bytes, which bash reads back in any locale (its "\\u202e" only in a UTF-8 one).
    EXPECT_NE(plain.out.find("$'invoice\\xe2\\x80\\xaefdp.exe'"), std::string::npos) << plain.out;
    // The two-byte C1 control never appears raw, even in a name with nothing else that needs
    // quoting.
    EXPECT_EQ(plain.out.find("\xc2\x9b"), std::string::npos) << plain.out;
    EXPECT_NE(plain.out.find("$'only\\xc2\\x9bc1'"), std::string::npos) << plain.out;
    auto document = runCLI({"scan", "~/odd", "--json"});
    EXPECT_EQ(document.out.find("\xc2\x9b"), std::string::npos) << document.out;
    EXPECT_EQ(document.out.find('\x7f'), std::string::npos) << document.out;
    EXPECT_NE(document.out.find("csi\\u009b31m\\u007f"), std::string::npos) << document.out;
    EXPECT_NO_THROW(json::parse(document.out));
}

// A path named twice, or inside another path of the same request, goes with
// it: it is counted once, and its being gone is no failure.
TEST_F(CleanCommandsTest, OverlappingPathsOfOneRequestAreMovedAndCountedOnce) {
    // One request's paths together with the single path that covers all of them, whose size the
    // request must report.
    struct OverlapCase {
        std::vector<std::string> paths;
        /// What the request as a whole covers.
        std::string covered;
    };
    // The cases are a duplicate, the same file reached through . and .., a folder with its own
    // file in either order, a trailing slash, and three nested levels.
    const std::vector<OverlapCase> cases = {
        {{"~/a.bin", "~/a.bin"}, "a.bin"},
        {{"~/a.bin", "~/./x/../a.bin"}, "a.bin"},
        {{"~/dir", "~/dir/inner.bin"}, "dir"},
        {{"~/dir/inner.bin", "~/dir/"}, "dir"},
        {{"~/dir/sub/deep.bin", "~/dir/sub", "~/dir"}, "dir"},
    };
    // The real run moves the files, so every case recreates them first and removes what is left at
    // the end.
    for (const auto& overlap : cases) {
        SCOPED_TRACE(overlap.covered + " from " + overlap.paths.back());
        writeFile(home.path("a.bin"), 40'000);
        writeFile(home.path("dir/inner.bin"), 60'000);
        writeFile(home.path("dir/sub/deep.bin"), 80'000);
        // Measured from the covering path alone before either run. Counting an inner path a second
        // time would push the reported bytes above this.
        const int64_t expected = Scanner::quickSize(home.path(overlap.covered).string());
        std::vector<std::string> words = {"trash"};
        words.insert(words.end(), overlap.paths.begin(), overlap.paths.end());
        words.push_back("--json");

        auto dry = runCLI(words);
        // The real run uses the same words as the dry run plus --execute, so the two reports are
        // comparable.
        words.push_back("--execute");
        auto real = runCLI(words);

        for (const auto* run : {&dry, &real}) {
            EXPECT_EQ(run->status, 0) << run->out;
            const json document = json::parse(run->out);
            // An inner path that was already gone with its parent must not be reported as missing.
            EXPECT_EQ(document["failed"], json::array());
            EXPECT_EQ(document["bytes"], expected);
        }
        EXPECT_FALSE(fs::exists(home.path(overlap.covered)));
        fs::remove_all(home.path("dir"));
        fs::remove(home.path("a.bin"));
    }
}

// The Trash's size is both its halves, the items and their info files, as
// du counts them less the three folders themselves, which emptying keeps.
// Every place that shows it says so, and emptying frees exactly what went.
TEST_F(CleanCommandsTest, TheTrashCountsItsInfoFilesWhereverItIsShownAndFreed) {
    std::vector<std::string> paths;
    // Three hundred tiny files give three hundred info records. Their blocks add up to a
    // measurable share of the Trash.
    for (int index = 0; index < 300; ++index) {
        paths.push_back("~/notes/" + std::to_string(index) + ".txt");
        writeText(home.path("notes/" + std::to_string(index) + ".txt"), "one line\n");
    }
    // Past the suggestion's threshold, so that it is shown.
    allocate(home.path("notes/big.bin"), 10'240'000);
    paths.push_back("~/notes/big.bin");
    // The move goes through Cleaner::trash directly as a real run, and every item must go.
    ASSERT_TRUE(Cleaner::trash(paths, false).failed.empty());

    const fs::path trash = Trash::homeTrash();
    // Allocated bytes of a single inode, not its contents: lstat's st_blocks is counted in
    // 512-byte units.
    auto ownBytes = [](const fs::path& folder) {
        struct stat status {};
        ::lstat(folder.c_str(), &status);
        return static_cast<int64_t>(status.st_blocks) * 512;
    };
    // The Trash folder and its files and info halves. Emptying keeps all three, so their own
    // blocks are never freed.
    const auto keptBytes = [&] { return ownBytes(trash) + ownBytes(trash / "files") + ownBytes(trash / "info"); };
    const int64_t before = duBytes(trash);
    // For example, if du reports the Trash at B bytes and the three folders take K of them, then
    // the contents come to B minus K.
    const int64_t whole = before - keptBytes();
    ASSERT_GT(whole, duBytes(trash / "files") - ownBytes(trash / "files")) << "one-line info files take room too";

    // The size Trash reports, the suggestion's figure and the total reclaimable all have to equal
    // this same value.
    EXPECT_EQ(Trash::allocatedSize(), whole);
    // An analysis run with no scan, over the files alone. The "trash" suggestion has to appear
    // because big.bin passed its threshold.
    const SuggestionReport report = SuggestionEngine::analyze(nullptr, {}, std::chrono::system_clock::now());
    const auto suggestion = std::find_if(report.suggestions.begin(), report.suggestions.end(),
                                         [](const Suggestion& found) { return found.id == "trash"; });
    ASSERT_NE(suggestion, report.suggestions.end());
    EXPECT_EQ(suggestion->reclaimableBytes, whole);
    // Nothing else in the scratch home is reclaimable, so the overall total is the Trash alone.
    EXPECT_EQ(report.totalReclaimableBytes, whole) << "the overview's figure";

    // One JSON-RPC request that calls the empty_trash tool with no arguments. It is sent on stdin
    // to the mcp command, ended by a newline.
    const std::string request =
        json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/call"}, {"params", {{"name", "empty_trash"}}}}.dump();
    auto served = runCLI({"mcp"}, request + "\n");
    // The reply is the first line of output.
    const json reply = json::parse(served.out.substr(0, served.out.find('\n')));
    // The tool's content text is itself a JSON document whose byte count must match the others.
    const json dryRun = json::parse(reply["result"]["content"][0]["text"].get<std::string>());
    EXPECT_EQ(dryRun["bytes"], whole) << served.out;

    auto emptied = runCLI({"empty-trash", "--confirm", "--json"});
    ASSERT_EQ(emptied.status, 0) << emptied.err;
    const json result = json::parse(emptied.out);
    // What emptying reports equals what du saw disappear, and both equal the contents measured at
    // the start.
    EXPECT_EQ(result["bytes"], before - duBytes(trash));
    EXPECT_EQ(result["bytes"], whole);
}

// A clean that moves a cache and then empties the Trash through its
// suggestion deletes only what its analysis measured in the Trash, as its
// dry run said; what it moved there itself stays restorable.
TEST_F(CleanCommandsTest, CleaningAndEmptyingInOneCallKeepsWhatTheCallMoved) {
    allocate(home.path("Music/album/track03.flac"), 12'000'000);
    allocate(home.path(".cache/pip/http/wheel"), 60'000'000);
    // The track goes to the Trash before the clean, so it is the only item the clean's own
    // analysis can measure there.
    ASSERT_EQ(runCLI({"trash", "~/Music/album/track03.flac", "--execute"}).status, 0);
    const int64_t shown = Trash::allocatedSize();

    // The suggestions run in the given order and the JSON output is an array of their results, so
    // index 1 is the Trash result.
    auto dry = runCLI({"clean", "xdg-cache-apps", "trash", "--json"});
    ASSERT_EQ(dry.status, 0) << dry.err;
    // The dry run promises the Trash as it was measured, and that excludes the cache the first
    // suggestion is about to move.
    EXPECT_EQ(json::parse(dry.out).at(1)["bytes"], shown);
    auto real = runCLI({"clean", "xdg-cache-apps", "trash", "--execute", "--json"});
    ASSERT_EQ(real.status, 0) << real.err;
    const json results = json::parse(real.out);
    // The cache suggestion moves the folder under ~/.cache/pip, not the wheel file inside it.
    EXPECT_EQ(results.at(0)["trashed"], (json{home.path(".cache/pip/http").string()}));
    EXPECT_EQ(results.at(1)["bytes"], shown);
    // The message counts the one item the call itself moved, keeps it, and names the command that
    // would empty it.
    EXPECT_EQ(results.at(1)["message"],
              "Emptied the Trash (1 item), freeing about " + Fmt::bytes(shown) +
                  ". 1 item moved to the Trash since the suggestion was made was kept; ostrevane empty-trash "
                  "--confirm empties it.");
    EXPECT_FALSE(fs::exists(trashed("track03.flac")));
    // The moved cache stays with its info record, so it can still be restored.
    EXPECT_TRUE(fs::exists(trashed("http") / "wheel"));
    EXPECT_TRUE(fs::exists(fs::path(Trash::infoFolder()) / "http.trashinfo"));
}
