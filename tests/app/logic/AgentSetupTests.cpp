/*
 * Tests how AgentSetup finds the command-line tool in the application's folder and `claude` on the
 * search path, checks the registration in the background, registers the tool, and links it into
 * ~/.local/bin. Each test builds an AgentSetup over a FakeClaude whose behaviour comes from its
 * mode, a ManualDispatcher that the test drains by hand, and a two-thread pool. `check` starts a
 * refresh and drains until the setup reports a change. The fixture's constructor writes an
 * executable stub as the tool, so by default the tool is found. The last test has /bin/sh read
 * back the pasted registration command to show it splits into the intended words.
 */
#include <gtest/gtest.h>

#include "AgentTestSupport.hpp"
#include "agent/AgentCommands.hpp"
#include "agent/AgentSetup.hpp"
#include "model/Executor.hpp"

using namespace agent_testing;

namespace {
class AgentSetupTest : public ::testing::Test {
protected:
    // Writes a shell stub with all owner permissions, so the tool counts as an existing executable
    // file inside appFolder, whose name contains a space.
    AgentSetupTest() {
        writeText(tool, "#!/bin/sh\n");
        fs::permissions(tool, fs::perms::owner_all);
    }
    /// Refreshes and waits for the background check.
    void check(AgentSetup& setup) {
        // The count is taken before the refresh, so only a change reported after this refresh ends
        // the wait; a check that finished earlier does not.
        int before = changes;
        setup.refresh();
        // ASSERT_TRUE fails the test if drainUntil gives up before the setup is checked and has
        // reported a change.
        ASSERT_TRUE(drainUntil(dispatcher, [&] { return setup.checked() && changes > before; }));
    }
    fs::path link() const { return AgentSetup::linkPath(); }

    // In "add-warn" mode a registration succeeds (see RegistrationOutcomes); tests that need
    // another outcome call setMode.
    FakeClaude fake{"add-warn"};
    ManualDispatcher dispatcher;
    fs::path appFolder = fake.dir.path() / "Ostre vane app";
    fs::path tool = appFolder / "ostrevane";
    // Incremented by the onChange handlers the tests install; `check` compares against it.
    int changes = 0;
    // Last, so it is joined before the fake's environment goes.
    ThreadPool pool{2};
};
}  // namespace

TEST_F(AgentSetupTest, DemoModeShowsFixedValuesWithoutTouchingAnything) {
    // A fourth argument that returns true puts the setup in demo mode: it reports fixed paths,
    // queues no work (pending stays 0), never runs the fake, and creates no ~/.local/bin.
    AgentSetup setup(dispatcher, pool, appFolder.string(), [] { return true; });
    setup.refresh();
    EXPECT_EQ(setup.cliPath(), "/Applications/Ostrevane.app/Contents/Helpers/ostrevane");
    EXPECT_EQ(setup.claudePath(), "/opt/homebrew/bin/claude");
    EXPECT_EQ(setup.registered(), true);
    EXPECT_TRUE(setup.linkInstalled());
    EXPECT_TRUE(setup.checked());
    EXPECT_EQ(dispatcher.pending(), 0u);
    // Gives any stray pool job time to run before the test checks that the fake left no trace.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(fake.trace("mcp-get.args"), "");
    EXPECT_FALSE(fs::exists(fs::path(link()).parent_path()));
}

TEST_F(AgentSetupTest, FindsTheToolBesideTheExecutableAndClaudeOnThePath) {
    AgentSetup setup(dispatcher, pool, appFolder.string());
    setup.onChange = [&] { ++changes; };
    // cliPath is known right after construction, before any check; claudePath and registered are
    // only known after `check`.
    EXPECT_EQ(setup.cliPath(), tool.string());
    check(setup);
    EXPECT_EQ(setup.claudePath(), fake.claude());
    EXPECT_EQ(setup.registered(), false);
    EXPECT_EQ(fake.arguments("mcp-get.args"), (std::vector<std::string>{"mcp", "get", "ostrevane"}));

    // Once found, `claude` is asked again and not searched for.
    fs::rename(fake.claude(), fake.bin / "moved");
    // The path found on the first check is kept even though the file has moved, and the
    // registration reads as false rather than unknown.
    check(setup);
    EXPECT_EQ(setup.claudePath(), fake.claude());
    EXPECT_EQ(setup.registered(), false);
}

TEST_F(AgentSetupTest, NoClaudeLeavesTheRegistrationUnknown) {
    // PATH becomes the log folder, which holds no `claude`. The search finds nothing, registered
    // stays unknown (nullopt), and registerTool starts no work.
    fake.set("PATH", fake.log.string());
    AgentSetup setup(dispatcher, pool, appFolder.string());
    setup.onChange = [&] { ++changes; };
    check(setup);
    EXPECT_EQ(setup.claudePath(), std::nullopt);
    EXPECT_EQ(setup.registered(), std::nullopt);
    setup.registerTool();
    EXPECT_FALSE(setup.working());
}

TEST_F(AgentSetupTest, RegistrationOutcomes) {
    struct Case {
        std::string mode, message;
        bool registered;
    };
    const Case cases[] = {
        {"add-warn", "Connected to Claude Code. Start a new Claude session to use it.", true},
        {"add-fail", "Couldn’t connect: Error: user config is read-only", false},
        // Standard output first, then standard error.
        {"add-explains",
         "Couldn’t connect: MCP server ostrevane already exists in user config\nRun claude mcp remove ostrevane first.",
         false},
        // Nothing on either stream: the exit status is the reason.
        {"add-silent", "Couldn’t connect: exit code 1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        fs::remove(fake.log / "registered");
        fake.setMode(c.mode);
        AgentSetup setup(dispatcher, pool, appFolder.string());
        setup.onChange = [&] { ++changes; };
        check(setup);
        // Registration runs in the background: working is true right after the call and turns
        // false only once the dispatcher is drained.
        setup.registerTool();
        EXPECT_TRUE(setup.working());
        ASSERT_TRUE(drainUntil(dispatcher, [&] { return !setup.working(); }));
        // The count is taken after the registration ends, so the wait that follows needs the
        // change from the refresh the registration starts by itself.
        int seen = changes;
        EXPECT_EQ(setup.registrationMessage(), c.message);
        EXPECT_EQ(fake.arguments("mcp-add.args"),
                  (std::vector<std::string>{"mcp", "add", "ostrevane", "--scope", "user", "--", tool.string(), "mcp"}));
        // The registration refreshes by itself.
        ASSERT_TRUE(drainUntil(dispatcher, [&] { return changes > seen; }));
        EXPECT_EQ(setup.registered(), c.registered);
    }
}

TEST_F(AgentSetupTest, LinkIntoLocalBin) {
    AgentSetup setup(dispatcher, pool, appFolder.string());
    // Nothing there yet, not even ~/.local.
    setup.installLink();
    EXPECT_TRUE(setup.linkInstalled());
    // installLink creates ~/.local/bin and any missing parents, then links to the tool's path
    // exactly as given.
    EXPECT_EQ(fs::read_symlink(link()), tool);
    EXPECT_EQ(
        setup.linkMessage(),
        "Installed to ~/.local/bin/ostrevane. If your terminal can’t find ostrevane, add ~/.local/bin to your PATH.");

    // A link to an older copy, or to the same file written differently, is not ours.
    for (const std::string& other : {std::string("/old/ostrevane"), tool.string() + "/"}) {
        // Each case replaces the link with one to another target. A target that differs from the
        // tool's path only by a trailing "/" is still not counted as installed.
        fs::remove(link());
        fs::create_symlink(other, link());
        AgentSetup fresh(dispatcher, pool, appFolder.string());
        fresh.onChange = [&] { ++changes; };
        check(fresh);
        EXPECT_FALSE(fresh.linkInstalled());
        fresh.installLink();
        EXPECT_TRUE(fresh.linkInstalled());
        EXPECT_EQ(fs::read_symlink(link()), tool);
    }

    // A file or folder in the way stays, and is named rather than tried against.
    for (const bool folder : {false, true}) {
        // remove_all also clears the previous case's folder.
        fs::remove_all(link());
        if (folder)
            fs::create_directories(link() / "mine");
        else
            writeText(link(), "mine");
        AgentSetup blocked(dispatcher, pool, appFolder.string());
        blocked.installLink();
        EXPECT_FALSE(blocked.linkInstalled());
        // The conflict message says whether a folder or a file is in the way. linkMessage stays
        // empty, and the item is left as it was.
        EXPECT_EQ(blocked.linkConflict(), "~/.local/bin/ostrevane already exists and is " +
                                              std::string(folder ? "a folder" : "another program") +
                                              ": remove or rename it, then check again.");
        EXPECT_EQ(blocked.linkMessage(), std::nullopt);
        EXPECT_TRUE(folder ? fs::exists(link() / "mine") : readText(link()) == "mine");
    }
}

// Installed with `cmake --install --prefix ~/.local`, ~/.local/bin/ostrevane is
// the tool itself; a link may also lead to it through another. Either way it
// is installed, and installing again leaves it as it is.
TEST_F(AgentSetupTest, ALocalBinThatAlreadyIsTheToolCountsAsInstalled) {
    // Three ways ~/.local/bin/ostrevane can already be the tool. For the first, the application
    // folder is ~/.local/bin itself, so the tool found is that very file.
    const fs::path localBin = link().parent_path();
    fs::create_directories(localBin);
    const fs::path hop = fake.dir.path() / "hop";
    fs::create_symlink(tool, hop);
    struct Case {
        const char* name;
        fs::path appFolder;
        std::function<void()> place;
    };
    const std::vector<Case> cases = {
        {"the tool itself", localBin,
         [&] {
             writeText(link(), "#!/bin/sh\n");
             fs::permissions(link(), fs::perms::owner_all);
         }},
        {"a link to a link to the tool", appFolder, [&] { fs::create_symlink(hop, link()); }},
        {"a hard link to the tool", appFolder, [&] { fs::create_hard_link(tool, link()); }},
    };
    for (const Case& installed : cases) {
        SCOPED_TRACE(installed.name);
        fs::remove(link());
        installed.place();
        // Recorded before the setup runs, so the test can check that installLink replaced neither
        // a file with a link nor a link with a file.
        const bool wasLink = fs::is_symlink(link());
        AgentSetup setup(dispatcher, pool, installed.appFolder.string());
        setup.onChange = [&] { ++changes; };
        check(setup);
        EXPECT_TRUE(setup.linkInstalled());
        setup.installLink();
        EXPECT_TRUE(setup.linkInstalled());
        EXPECT_EQ(setup.linkMessage(), std::nullopt);
        EXPECT_EQ(fs::is_symlink(link()), wasLink);
        // A kept link still points at the intermediate link, not straight at the tool.
        if (wasLink)
            EXPECT_EQ(fs::read_symlink(link()), hop);
        else
            EXPECT_EQ(readText(link()), "#!/bin/sh\n");
    }
}

TEST_F(AgentSetupTest, WithoutTheToolBesideTheApplicationNothingPointsAtAMissingPath) {
    // One on the search path is not ours: it may be another version, or the link the page makes.
    fs::create_directories(fake.dir.path() / "elsewhere");
    fs::copy_file(tool, fake.dir.path() / "elsewhere/ostrevane");
    // A copy of the tool comes first on PATH, yet it must not be taken as cliPath.
    fake.set("PATH", (fake.dir.path() / "elsewhere").string() + ":" + fake.bin.string() + ":/usr/bin:/bin");
    const fs::path emptyFolder = fake.dir.path() / "bin-without-tool";
    fs::create_directories(emptyFolder);
    struct Case {
        std::optional<std::string> folder;
        std::string reason;
    };
    const Case cases[] = {
        {emptyFolder.string(), "The ostrevane command-line tool wasn’t found: it belongs beside the application, in " +
                                   emptyFolder.string() + "."},
        {std::nullopt, "The ostrevane command-line tool wasn’t found: the application’s folder is unknown."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        AgentSetup setup(dispatcher, pool, c.folder);
        setup.onChange = [&] { ++changes; };
        EXPECT_EQ(setup.cliPath(), std::nullopt);
        EXPECT_EQ(setup.missingToolReason(), c.reason);
        check(setup);
        EXPECT_EQ(setup.claudePath(), fake.claude());
        setup.installLink();
        setup.registerTool();
        EXPECT_FALSE(setup.working());
        // symlink_status is used so that even a dangling link at that path counts as existing.
        EXPECT_FALSE(fs::exists(fs::symlink_status(link())));
        EXPECT_EQ(setup.linkMessage(), std::nullopt);
        EXPECT_EQ(fake.trace("mcp-add.args"), "");
    }
    // With the tool in the application's folder there is no missing-tool reason.
    AgentSetup found(dispatcher, pool, appFolder.string());
    EXPECT_EQ(found.missingToolReason(), std::nullopt);
}

TEST_F(AgentSetupTest, ChecksRunOnTheGivenExecutorNotOnTheCallersThread) {
    // ManualExecutor only queues jobs: the refresh leaves exactly one pending job, and nothing
    // runs, or reaches the fake, until runAll. The dispatcher then delivers the result.
    ManualExecutor queued;
    AgentSetup setup(dispatcher, queued, appFolder.string());
    setup.refresh();
    EXPECT_FALSE(setup.checked());
    ASSERT_EQ(queued.pending(), 1u);
    EXPECT_EQ(fake.trace("mcp-get.args"), "");
    queued.runAll();
    dispatcher.drain();
    EXPECT_TRUE(setup.checked());
    EXPECT_EQ(setup.claudePath(), fake.claude());
}

TEST(AgentCommands, PastedCommandsQuoteAndEscapeTheToolPath) {
    EXPECT_EQ(AgentCommands::registrationCommand("/usr/lib/ostrevane-1.2/ostrevane"),
              "claude mcp add ostrevane --scope user -- /usr/lib/ostrevane-1.2/ostrevane mcp");
    // `set --` turns the command's words into positional parameters: claude, mcp, add, ostrevane,
    // --scope, user, --, path, mcp. The path is therefore $8, and printf shows whether quoting
    // kept it whole despite spaces, quotes, `;`, `$(...)` and backslashes.
    for (const std::string path : {"/opt/a b/ostrevane", "/tmp/it's;$(x)\\/ostrevane", "/opt/\"q\"/ostrevane"}) {
        SCOPED_TRACE(path);
        // The shell reads the command back as the same words.
        Shell::Output output = Shell::run(
            "/bin/sh", {"-c", "set -- " + AgentCommands::registrationCommand(path) + "; printf '%s' \"$8\""}, 5);
        EXPECT_EQ(output.stdoutText, path);
        // desktopSnippet is a single JSON member, so it is wrapped in braces before parsing.
        json entry = json::parse("{" + AgentCommands::desktopSnippet(path) + "}");
        EXPECT_EQ(entry["ostrevane"]["command"], path);
        EXPECT_EQ(entry["ostrevane"]["args"], json::array({"mcp"}));
    }
    EXPECT_EQ(AgentCommands::desktopSnippet("/opt/o/ostrevane"),
              "\"ostrevane\": {\n  \"command\": \"/opt/o/ostrevane\",\n  \"args\": [\"mcp\"]\n}");
}
