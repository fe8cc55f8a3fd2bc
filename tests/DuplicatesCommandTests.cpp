// `ostrevane duplicates` end to end on a temporary home folder.
#include "TestSupport.hpp"
#include "service/Duplicates.hpp"
#include "text/CLITexts.hpp"
#include "text/Localization.hpp"

using namespace testing_support;

namespace {

/// Contents unique to `seed`, so groups never merge by accident.
std::string contents(size_t size, unsigned seed) {
    // Every byte starts as a letter picked by the seed.
    std::string bytes(size, static_cast<char>('a' + seed % 26));
    // The first byte of each 4096-byte block takes one byte of the seed in turn, repeating every
    // four blocks. Copies with the same seed match, and different seeds differ from the very first
    // byte.
    for (size_t i = 0; i < size; i += 4096) bytes[i] = static_cast<char>(seed >> ((i / 4096) % 4 * 8));
    return bytes;
}

// Sizes in whole 4 KiB blocks, so the allocated size is the length. The
// scanner keeps nothing under 1 MiB, and --min-size counts 1,000,000 bytes
// per megabyte: 2 MB sits between these two.
constexpr size_t justUnderTwoMB = 488 * 4096;  // 1,998,848
constexpr size_t justOverTwoMB = 489 * 4096;   // 2,002,944

// The closing note for runs without verify.
const std::string quickNote =
    "Matched by size plus a fingerprint of the start and end, so almost certainly identical; add verify for a "
    "full-file check before deleting. Reflinked copies don\u2019t take extra space.";

class DuplicatesCommand : public HomeTest {
protected:
    void write(const std::string& relative, const std::string& bytes) { writeText(home.path(relative), bytes); }
    // Full path of a home-relative file, in the form the JSON report uses.
    std::string at(const std::string& relative) { return home.path(relative).string(); }
};

}  // namespace

// The small pair is under the 2 MB minimum, and other/c has no twin, so only one group is printed.
TEST_F(DuplicatesCommand, PrintsGroupsThenTheTotalAndTheNote) {
    write("docs/a", contents(justOverTwoMB, 1));
    write("docs/b", contents(justOverTwoMB, 1));
    write("docs/small1", contents(justUnderTwoMB, 2));
    write("docs/small2", contents(justUnderTwoMB, 2));
    write("other/c", contents(justOverTwoMB, 3));

    auto result = runCLI({"duplicates", "~/docs", "--min-size", "2"});
    EXPECT_EQ(result.status, 0) << result.err;
    std::string size = Fmt::bytes(justOverTwoMB);
    // Paths are shown under ~. Waste is the size times one fewer than the copies, so two copies
    // waste one file's size.
    EXPECT_EQ(result.out, "2 copies × " + size + ", " + size + " wasted\n  ~/docs/a\n  ~/docs/b\n\n" + size +
                              " wasted in total. " + quickNote + "\n");
    EXPECT_EQ(result.err, "");

    // The default minimum is 50 MB.
    result = runCLI({"duplicates", at("docs")});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "No duplicates found.\n");
}

TEST_F(DuplicatesCommand, JsonIsTheReportAlone) {
    write("a/one", contents(justOverTwoMB, 4));
    write("b/two", contents(justOverTwoMB, 4));
    write("b/three", contents(justOverTwoMB, 4));
    // With no path, the home folder is scanned.
    auto result = runCLI({"duplicates", "--verify", "--min-size", "1", "--json"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    auto report = JSONOut::decode<Service::DuplicateReport>(result.out);
    EXPECT_EQ(report.path, home.home());
    ASSERT_EQ(report.groups.size(), 1u);
    // The paths are sorted by bytes, so b/three comes before b/two.
    EXPECT_EQ(report.groups[0].paths, (std::vector<std::string>{at("a/one"), at("b/three"), at("b/two")}));
    EXPECT_TRUE(report.groups[0].verified);
    // Three copies waste two files' size.
    EXPECT_EQ(report.totalWastedBytes, 2 * static_cast<int64_t>(justOverTwoMB));
    EXPECT_EQ(report.note, "Whole files were verified with SHA-256.");
}

TEST_F(DuplicatesCommand, ListsFiftyGroupsAndCountsTheRestWhileJsonHoldsAll) {
    // 1100 KiB is 1,126,400 bytes: above the 1 MiB floor of 1,048,576 and above the 1,000,000-byte
    // minimum.
    for (unsigned group = 0; group < 52; ++group)
        for (const char* copy : {"x", "y"})
            write("g" + std::to_string(group) + "/" + copy, contents(1100 * 1024, group + 10));

    auto plain = runCLI({"duplicates", "--min-size", "1"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    // Plain output stops after 50 groups and counts the two that are left over.
    EXPECT_NE(plain.out.find("\n… and 2 more\n"), std::string::npos);
    size_t listed = 0;
    for (size_t at = plain.out.find("2 copies"); at != std::string::npos; at = plain.out.find("2 copies", at + 1))
        ++listed;
    EXPECT_EQ(listed, 50u);

    auto jsonRun = runCLI({"duplicates", "--min-size", "1", "--json"});
    auto report = JSONOut::decode<Service::DuplicateReport>(jsonRun.out);
    EXPECT_EQ(report.groups.size(), 52u);
    // Each of the 52 pairs wastes one 1100 KiB copy.
    EXPECT_EQ(report.totalWastedBytes, 52 * 1100 * 1024);
}

TEST_F(DuplicatesCommand, ChineseTexts) {
    ScopedHome chinese("zh");
    writeText(chinese.path("p/a"), contents(justOverTwoMB, 5));
    writeText(chinese.path("p/b"), contents(justOverTwoMB, 5));
    // The floor note appears because 1 MB (1,000,000 bytes) is below the 1 MiB floor (1,048,576
    // bytes).
    auto result = runCLI({"duplicates", "--min-size", "1", "--verify"});
    ASSERT_EQ(result.status, 0) << result.err;
    std::string size = Fmt::bytes(justOverTwoMB);
    EXPECT_EQ(result.out, "2 份 × " + size + ",多占 " + size + "\n  ~/p/a\n  ~/p/b\n\n合计多占 " + size +
                              "。已对整个文件做 SHA-256 校验。\n小于 1 MiB 的文件没有比较:扫描不保留这么小的文件。\n");
    // At the default 50 MB minimum, this pair is too small to report.
    EXPECT_EQ(runCLI({"duplicates", "~/p"}).out, "没有发现重复文件。\n");
}

// Asked for files the scan never kept, the answer says they were not compared
// rather than that there are no duplicates.
TEST_F(DuplicatesCommand, AMinimumUnderTheScansFloorSaysSmallerFilesAreNotCompared) {
    // Sixteen identical 4000-byte files, all below the floor, so none of them are compared.
    for (int copy = 0; copy < 16; ++copy) write("small/" + std::to_string(copy), std::string(4000, 'x'));
    const std::string floorNote = "Files under 1 MiB aren’t compared: the scan keeps no file that small.";
    EXPECT_EQ(runCLI({"duplicates", "--min-size", "0", "--verify"}).out, "No duplicates found.\n" + floorNote + "\n");
    EXPECT_EQ(json::parse(runCLI({"duplicates", "--min-size", "0", "--json"}).out)["floorNote"], floorNote);
    // At or above the floor, nothing is said.
    EXPECT_EQ(runCLI({"duplicates", "--min-size", "2"}).out, "No duplicates found.\n");
    EXPECT_FALSE(json::parse(runCLI({"duplicates", "--min-size", "2", "--json"}).out).contains("floorNote"));
}

TEST_F(DuplicatesCommand, UsageAndFailures) {
    for (const auto& [words, error] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"duplicates", "a", "b"}, "Unexpected argument: b"},
             {{"duplicates", "--min-size", "lots"}, "Invalid value for --min-size: lots"},
             {{"duplicates", "--verfy"}, "Unknown option: --verfy"},
             {{"duplicates", "--min-size"}, "Missing value for --min-size"}}) {
        auto result = runCLI(words);
        // Usage errors exit with 2 and print nothing to standard output.
        EXPECT_EQ(result.status, 2) << words.back();
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "Error: " + error + "\nRun ostrevane --help to see every command and its options.\n");
    }
    auto missing = runCLI({"duplicates", "~/no-such-folder", "--json"});
    // A folder that is missing is a run failure, exit 1, not a usage error, so the help hint is
    // not checked here.
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_TRUE(missing.err.starts_with("Error: ")) << missing.err;
}
