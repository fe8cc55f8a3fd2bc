/*
 * Checks that every sentence the window writes about a path shows the path in its display form.
 * Each case receives a fresh folder, does whatever makes that sentence appear (a model run through
 * the harness, start-up notices, the agent's tool link, or a new backup plan) and returns the
 * sentence with the path it must name. Each case runs twice: once in a folder with an ordinary
 * name and once in a folder whose name holds a right-to-left override. The sentence must contain
 * the path as abbreviated and then passed through DisplayText::path, and must never contain the
 * raw override character.
 */
#include <gtest/gtest.h>

#include "AgentTestSupport.hpp"
#include "ModelHarness.hpp"
#include "agent/AgentSetup.hpp"
#include "backup/Backup.hpp"
#include "model/AppEngine.hpp"
#include "model/Launch.hpp"
#include "pages/BackupLogic.hpp"
#include "platform/Platform.hpp"

using namespace agent_testing;

namespace {

/// A sentence and the path it names, abbreviated as the window shows it.
struct Said {
    // The sentence, and the exact path whose display form must appear in it.
    std::string sentence, path;
};

// Agent setup for the given application folder; the lambda passed last always returns false.
AgentSetup agentSetup(ManualDispatcher& dispatcher, ManualExecutor& executor, const fs::path& appFolder) {
    return AgentSetup(dispatcher, executor, appFolder.string(), [] { return false; });
}

}  // namespace

// A name that reverses how the rest of the line reads must not do so in the
// window, while an ordinary name reads as it always did.
TEST(PathSentences, EverySentenceOfTheWindowQuotesAHostileNameAndLeavesAnOrdinaryOne) {
    // Each case turns a prepared folder into a sentence and the path that sentence must name.
    struct Case {
        const char* name;
        std::function<Said(const fs::path& folder)> say;
    };
    const Case cases[] = {
        {"an emptying that left a folder",
         [](const fs::path& folder) {
             ModelHarness run;
             const std::string left = (folder / "a").string();
             // The emptying leaves one path behind as busy, so the notice that follows names it.
             run.engine.emptyTrash = [&] { return CleanResult(false, {}, {{left, "busy"}}, 0, "Partly emptied."); };
             run.startWith(folderNode(Paths::home()));
             run.model->emptyTrash();
             run.settle();
             // Dereferences the notice, so the case depends on the emptying having posted one.
             return Said{run.model->notice()->text, left};
         }},
        {"a backup's location",
         [](const fs::path& folder) {
             ModelHarness run;
             const std::string target = (folder / "t").string();
             // Only the report's target matters here; the source and destination given to backup
             // below are not checked.
             run.engine.backup = [&](const std::string&, const CancelTokenPtr&, const BackupProgressHandler&) {
                 BackupReport report;
                 report.summary = "Done.";
                 report.target = target;
                 return report;
             };
             run.startWith(folderNode(Paths::home()));
             run.model->backup("/src", BackupDestination{"folder:B", DestinationKind::folder, "B", "/b", {}, true, {}});
             run.settle();
             return Said{run.model->notice()->text, target};
         }},
        {"settings kept aside",
         [](const fs::path& folder) {
             // Points the configuration home at the folder and writes truncated JSON there, so the
             // defaults file cannot be parsed and is set aside. The start-up notices then name
             // where it was kept.
             ScopedEnv config("XDG_CONFIG_HOME", folder.string());
             writeText(UserDefaults::filePath(), "{\"AppleLanguages\": [");
             Launch::writeDefaults();
             const auto notices = AppEngine::live().startupNotices();
             // Falls back to "" when no notice was posted, so the find check fails rather than the
             // test crashing.
             return Said{notices.empty() ? "" : notices.back(), *UserDefaults::keptAside()};
         }},
        {"the tool missing beside the application",
         [](const fs::path& folder) {
             ManualDispatcher dispatcher;
             ManualExecutor executor;
             // The folder holds no tool, so the reason names that folder.
             return Said{agentSetup(dispatcher, executor, folder).missingToolReason().value_or(""), folder.string()};
         }},
        {"something else where the link goes",
         [](const fs::path& folder) {
             ScopedEnv home("HOME", folder.string());
             // A plain file already sits at the link path, so installing the link reports a
             // conflict naming that path.
             writeText(AgentSetup::linkPath(), "mine");
             writeFile(folder / "app/ostrevane");
             fs::permissions(folder / "app/ostrevane", fs::perms::owner_all);
             ManualDispatcher dispatcher;
             ManualExecutor executor;
             AgentSetup setup = agentSetup(dispatcher, executor, folder / "app");
             setup.installLink();
             return Said{setup.linkConflict().value_or(""), AgentSetup::linkPath()};
         }},
        {"the link installed",
         [](const fs::path& folder) {
             ScopedEnv home("HOME", folder.string());
             // An executable tool and an empty link path, so installing succeeds and its message
             // names the link.
             writeFile(folder / "app/ostrevane");
             fs::permissions(folder / "app/ostrevane", fs::perms::owner_all);
             ManualDispatcher dispatcher;
             ManualExecutor executor;
             AgentSetup setup = agentSetup(dispatcher, executor, folder / "app");
             setup.installLink();
             return Said{setup.linkMessage().value_or(""), AgentSetup::linkPath()};
         }},
        {"where a new plan backs up to",
         [](const fs::path& folder) {
             BackupDestination destination{"folder:B", DestinationKind::folder, "B", folder.string(), {}, true, {}};
             AddPlanState state;
             state.chose(Paths::home() + "/Documents", {destination});
             // The expected path is the description of backing up Documents into the destination
             // folder.
             return Said{state.locationLine({destination}).value_or(""),
                         BackupEngine::targetDescription(Paths::home() + "/Documents", destination)};
         }},
    };
    for (const Case& c : cases) {
        // "Backups 2" is the ordinary name; the other name holds a right-to-left override before
        // "txt.exe".
        for (const std::string name : {"Backups 2", "x\u202Etxt.exe"}) {
            SCOPED_TRACE(std::string(c.name) + " in " + name);
            // A fresh scoped home for each run, so no case sees files left by another.
            ScopedHome home;
            const fs::path folder = home.scratch() / name;
            fs::create_directories(folder);
            const Said said = c.say(folder);
            // Expected form: the path abbreviated, then passed through DisplayText::path.
            const std::string shown = DisplayText::path(Paths::abbreviate(said.path));
            EXPECT_NE(said.sentence.find(shown), std::string::npos) << said.sentence;
            EXPECT_EQ(said.sentence.find("\u202E"), std::string::npos) << said.sentence;
        }
    }
}
