// The MCP server driven through the built tool over pipes, with raw JSON-RPC lines.
#include <algorithm>
#include <csignal>
#include <ctime>
#include <set>
#include <sstream>

#include "TestSupport.hpp"
#include "backup/Backup.hpp"
#include "base/DisplayText.hpp"
#include "base/InputLimits.hpp"
#include "base/LineReader.hpp"
#include "config/Config.hpp"
#include "config/Rclone.hpp"
#include "platform/Host.hpp"
#include "platform/Trash.hpp"
#include "scan/Scanner.hpp"
#include "service/MCPServer.hpp"

using namespace testing_support;

namespace {

// Holds everything one run of the server wrote; `serve` fills it and the tests read it back by id,
// by position or as raw text.
struct Session {
    // Each stdout line parsed as JSON, in the order written, with replies and progress
    // notifications mixed, so an index here is a position in the output.
    std::vector<json> messages;
    // The same lines unparsed, kept so a test can check the exact text written, such as key order
    // or whether slashes were escaped.
    std::vector<std::string> lines;
    // Everything the server wrote to standard error, where failed tools are logged; assertions
    // print it when a count of lines is off.
    std::string err;
    // Exit status of the run; it stays -1 only if `serve` never set it.
    int status = -1;

    /// The reply whose id equals `id`.
    json reply(const json& id) const {
        // Returns the first message, in output order, whose id compares equal as JSON, so id 7
        // never matches "7". Requiring no "method" skips any request or notification that carries
        // the same id. When nothing matches, a null JSON value is returned, not an error.
        for (const auto& message : messages)
            if (message.contains("id") && message["id"] == id && !message.contains("method")) return message;
        // The null value lets a caller index into a missing reply and fail an assertion instead of
        // crashing on an empty optional.
        return nullptr;
    }
    // Collects only the progress notifications, in output order. Replies and any other method are
    // skipped, so counts here say nothing about how many calls were answered.
    std::vector<json> notifications() const {
        std::vector<json> found;
        for (const auto& message : messages)
            if (message.value("method", "") == "notifications/progress") found.push_back(message);
        return found;
    }
};

// Joins the requests into one input, one per line, so an empty string still sends an empty line.
// The built tool then runs with `command` as arguments and that input as stdin. Every stdout line
// is split off and parsed, so the server is expected to write only whole JSON lines.
Session serve(const std::vector<std::string>& requests, std::vector<std::string> command = {"mcp"}) {
    std::string input;
    for (const auto& request : requests) input += request + "\n";
    auto result = runCLI(command, input);
    Session session;
    session.status = result.status;
    session.err = result.err;
    std::stringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
        session.lines.push_back(line);
        session.messages.push_back(JSONOut::parse(line));
    }
    return session;
}

// Builds one tools/call request line. A present `token` goes under params._meta.progressToken
// whatever its JSON kind, including null; an empty optional leaves _meta out entirely.
std::string call(int id, const std::string& tool, const json& arguments, std::optional<json> token = std::nullopt) {
    json params = {{"name", tool}, {"arguments", arguments}};
    if (token) params["_meta"] = {{"progressToken", *token}};
    return json{{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"}, {"params", params}}.dump();
}

/// Serves `input` to a server that reads it as its standard input to the
/// end; the replies it wrote, one per line.
std::vector<json> repliesTo(const std::string& input) {
    // Runs the server inside this process rather than through the built tool, so hooks and limits
    // set in the test apply to it. fmemopen reads the string's own bytes, opened for reading only,
    // so `input` must outlive `run`.
    FILE* in = fmemopen(const_cast<char*>(input.data()), input.size(), "r");
    // Temporary files, not pipes, so the whole output can be rewound and read back after `run`
    // returns.
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    // `run` returns once the input is exhausted or the server stops on its own, so every reply is
    // written before reading begins.
    MCPServer::make(in, out, err)->run();
    // Writing left the position at the end, so reading starts only after a rewind.
    std::rewind(out);
    std::vector<json> replies;
    // Each fgets call reads up to 8191 bytes or one line, and each piece is parsed as one reply,
    // so every reply these tests expect must fit in the buffer.
    for (char buffer[8192]; std::fgets(buffer, sizeof buffer, out);) replies.push_back(json::parse(buffer));
    std::fclose(in);
    std::fclose(out);
    std::fclose(err);
    return replies;
}

// Looks up the reply to `id` and records a failure when it has no "result", as with a protocol
// error. The result is returned either way, so later checks still run.
json toolResult(const Session& session, int id) {
    json reply = session.reply(id);
    EXPECT_TRUE(reply.contains("result")) << reply.dump();
    return reply["result"];
}

// Tools return their JSON document as the text of the first content item; this checks the call did
// not fail and parses that text. A tool error records a failure here.
json toolJSON(const Session& session, int id) {
    json result = toolResult(session, id);
    EXPECT_EQ(result["isError"], false) << result.dump();
    return JSONOut::parse(result["content"][0]["text"].get<std::string>());
}

}  // namespace

// Ten input lines: blank ones, one that is not JSON, JSON that is not an object, a ping without an
// id, a ping with a null id, an unknown method, an id with no method, and a closing ping.
TEST(MCPProtocol, MalformedLinesAndTheServerKeepsServing) {
    ScopedHome home;
    auto session = serve({"", "    ", "not json", "[1,2]", "42", R"({"jsonrpc":"2.0","method":"ping"})",
                          R"({"jsonrpc":"2.0","id":null,"method":"ping"})",
                          R"({"jsonrpc":"2.0","id":"a","method":"nope"})", R"({"jsonrpc":"2.0","id":7})",
                          R"({"jsonrpc":"2.0","id":8,"method":"ping"})"});
    // Malformed input must not end the server: it exits 0 after reading everything.
    EXPECT_EQ(session.status, 0);
    // Only six lines come back. The first three are parse errors with a null id. No output carries
    // id 7, so a message with an id but no method gets no reply.
    ASSERT_EQ(session.lines.size(), 6u) << session.err;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(session.messages[i]["id"], nullptr);
        EXPECT_EQ(session.messages[i]["error"]["code"], -32700);
        EXPECT_EQ(session.messages[i]["error"]["message"], "Parse error");
    }
    // A ping answered with an empty result and a null id.
    EXPECT_EQ(session.messages[3], (json{{"jsonrpc", "2.0"}, {"id", nullptr}, {"result", json::object()}}));
    EXPECT_EQ(session.messages[4]["id"], "a");
    EXPECT_EQ(session.messages[4]["error"]["code"], -32601);
    EXPECT_EQ(session.messages[4]["error"]["message"], "Method not found: nope");
    // The last ping is still answered, so nothing earlier broke the loop.
    EXPECT_EQ(session.messages[5]["id"], 8);
}

// 100,000 brackets nest far past the server's depth cap. `deepId` hides the same nesting inside
// the id.
TEST(MCPProtocol, DeepOrOddRequestsGetAnErrorAndTheServerGoesOn) {
    ScopedHome home;
    const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
    const std::string deepId = R"({"jsonrpc":"2.0","method":"ping","id":)" + deep + "}";
    auto session = serve(
        {deep, deepId, R"({"jsonrpc":"2.0","id":[1],"method":"ping"})",
         R"({"jsonrpc":"2.0","id":{"a":1},"method":"ping"})",
         R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"disk_status","arguments":[1]}})",
         call(6, "disk_status", json::object(), json{{"nested", {{"deeper", 1}}}}),
         R"({"jsonrpc":"2.0","id":7,"method":"ping"})"});
    // Exits 0 despite the deep input.
    EXPECT_EQ(session.status, 0) << session.err;
    // Seven requests and seven replies: every request here, even a refused one, gets exactly one
    // line.
    ASSERT_EQ(session.lines.size(), 7u) << session.err;
    // Both deep lines are refused with -32600 and a null id; even the one with a readable method
    // is not answered by its id, because the id itself is too deep to read.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(session.messages[i], (json{{"jsonrpc", "2.0"},
                                             {"id", nullptr},
                                             {"error", {{"code", -32600}, {"message", "Request nested too deeply"}}}}));
    // Any id is echoed; arguments that are not an object count as none.
    EXPECT_EQ(session.messages[2], (json{{"jsonrpc", "2.0"}, {"id", {1}}, {"result", json::object()}}));
    EXPECT_EQ(session.messages[3], (json{{"jsonrpc", "2.0"}, {"id", {{"a", 1}}}, {"result", json::object()}}));
    // disk_status given an array for arguments still succeeds, since that array is treated as no
    // arguments.
    EXPECT_EQ(toolResult(session, 5)["isError"], false);
    // A token of any shape is taken.
    EXPECT_EQ(toolResult(session, 6)["isError"], false);
    // disk_status sends no progress notifications, even with a token.
    EXPECT_TRUE(session.notifications().empty());
    EXPECT_EQ(session.reply(7)["result"], json::object());
}

TEST(MCPProtocol, AnyIdIsEchoedAndParamsOrArgumentsThatAreNoObjectAreEmpty) {
    ScopedHome home;
    // The request object is the first level of the cap of 64.
    auto nested = [](int levels) { return std::string(levels, '[') + std::string(levels, ']'); };
    // The request object plus 63 arrays makes 64 levels, exactly the cap, so this id is served.
    // `nested(64)` makes 65 levels and is refused.
    const std::string underCap = nested(63);
    // Builds a request line as text, so ids can be raw JSON of any shape. An empty `params` leaves
    // the key out.
    auto request = [](const std::string& id, const std::string& method, const std::string& params) {
        return R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":")" + method + "\"" +
               (params.empty() ? "" : R"(,"params":)" + params) + "}";
    };
    auto session = serve({request(R"({"k":[1]})", "ping", ""), request(R"([1,"two",null,{}])", "ping", ""),
                          request(underCap, "ping", ""), request(nested(64), "ping", ""),
                          request("1", "initialize", R"("2024-11-05")"), request("2", "tools/call", "[1,2]"),
                          request("3", "tools/call", R"({"name":"disk_status","arguments":"notanobject"})"),
                          request("4", "tools/call", R"({"name":"backup_history","arguments":[{"limit":0}]})"),
                          request("5", "tools/call", R"({"name":"disk_status","arguments":null})")});
    ASSERT_EQ(session.lines.size(), 9u) << session.err;
    const json pong = json::object();
    EXPECT_EQ(session.messages[0], (json{{"jsonrpc", "2.0"}, {"id", {{"k", {1}}}}, {"result", pong}}));
    EXPECT_EQ(session.messages[1],
              (json{{"jsonrpc", "2.0"}, {"id", json::parse(R"([1,"two",null,{}])")}, {"result", pong}}));
    EXPECT_EQ(session.messages[2], (json{{"jsonrpc", "2.0"}, {"id", json::parse(underCap)}, {"result", pong}}));
    // The raw line shows keys in sorted order and the 63-deep id echoed exactly as sent.
    EXPECT_EQ(session.lines[2], R"({"id":)" + underCap + R"(,"jsonrpc":"2.0","result":{}})");
    EXPECT_EQ(session.messages[3], (json{{"jsonrpc", "2.0"},
                                         {"id", nullptr},
                                         {"error", {{"code", -32600}, {"message", "Request nested too deeply"}}}}));
    // Params that are no object are an empty one: no version asked, no tool named.
    EXPECT_EQ(session.reply(1)["result"]["protocolVersion"], "2025-06-18");
    // tools/call whose params are an array names no tool, so the error quotes an empty name with
    // code -32602.
    EXPECT_EQ(session.reply(2)["error"], (json{{"code", -32602}, {"message", "Unknown tool: "}}));
    // A string for arguments counts as none, and disk_status still reports the home.
    EXPECT_EQ(toolJSON(session, 3)["home"], home.home());
    // An array holding a limit is ignored as arguments; a fresh home has no backups, so the
    // history is an empty array.
    EXPECT_EQ(toolJSON(session, 4), json::array());
    // Null arguments behave like no arguments.
    EXPECT_EQ(toolJSON(session, 5)["home"], home.home());
}

TEST(MCPProtocol, AnOverlongLineIsRefusedAndTheNextOneServed) {
    ScopedHome home;
    // Scoped hooks lower the request line limit to 200 bytes for this test only; the server runs
    // in-process through `repliesTo`, where that limit applies.
    ScopedHooks<InputLimits::Hooks> limits;
    limits->requestLineBytes = 200;
    const std::string ping = R"({"jsonrpc":"2.0","id":2,"method":"ping"})";
    // The first request is about 5,000 bytes, far over the 200-byte limit; the second is a normal
    // ping.
    const std::string input = R"({"jsonrpc":"2.0","id":1,"method":"ping","pad":")" + std::string(5'000, 'x') + "\"}\n" +
                              ping + "\n";
    const std::vector<json> replies = repliesTo(input);
    ASSERT_EQ(replies.size(), 2u);
    // The refused line is never parsed, so its id is unknown and comes back null.
    EXPECT_EQ(replies[0]["id"], nullptr);
    EXPECT_EQ(replies[0]["error"], (json{{"code", -32600}, {"message", "Request too large"}}));
    // Reading picks up cleanly at the next newline, so the following ping is answered with its own
    // id.
    EXPECT_EQ(replies[1]["id"], 2);
}

TEST(MCPProtocol, RequestsLongerThanAReadBlockAreServedWhole) {
    ScopedHome home;
    std::vector<std::string> requests;
    for (int id = 1; id <= 6; ++id) {
        // Odd ids get three read blocks plus the id in padding, even ids only a few bytes. For
        // example, id 1 pads 3 × defaultBlockBytes + 1 bytes and id 2 pads 2 bytes. Alternating
        // long and short lines checks that a line spanning several blocks is read whole and leaves
        // nothing behind for the next.
        const size_t pad = id % 2 ? 3 * LineReader::defaultBlockBytes + size_t(id) : size_t(id);
        requests.push_back(R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"ping","pad":")" +
                           std::string(pad, 'x') + "\"}");
    }
    auto session = serve(requests);
    ASSERT_EQ(session.lines.size(), 6u) << session.err;
    // Six replies in request order with the right ids show that no long line was split or merged
    // with another.
    for (int id = 1; id <= 6; ++id) EXPECT_EQ(session.messages[size_t(id) - 1]["id"], id);
}

TEST(MCPProtocol, InitializeNegotiatesTheVersion) {
    ScopedHome home;
    // Builds an initialize request with id 1 around the given params.
    auto init = [](const json& params) {
        return json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"}, {"params", params}}.dump();
    };
    // Each pair is a requested version and the version the server must answer. Supported versions
    // are echoed back; an unknown string, a number or no field all get the same fallback.
    for (auto [asked, answered] : std::vector<std::pair<json, std::string>>{{"2024-11-05", "2024-11-05"},
                                                                            {"2025-03-26", "2025-03-26"},
                                                                            {"1999-01-01", "2025-06-18"},
                                                                            {5, "2025-06-18"},
                                                                            {nullptr, "2025-06-18"}}) {
        // A null in the table means sending no protocolVersion field at all, not a JSON null.
        json params = asked.is_null() ? json::object() : json{{"protocolVersion", asked}};
        auto session = serve({init(params)});
        json result = session.reply(1)["result"];
        EXPECT_EQ(result["protocolVersion"], answered);
        // The capabilities and server info are fixed, whatever version is agreed.
        EXPECT_EQ(result["capabilities"], (json{{"tools", {{"listChanged", false}}}}));
        EXPECT_EQ(result["serverInfo"], (json{{"name", "ostrevane"}, {"title", "Ostrevane"}, {"version", "0.3.1"}}));
        EXPECT_EQ(result["instructions"], MCPServer::instructions);
    }
    // Pins the length of the instructions text at 960 bytes, so any edit to that text must update
    // this count.
    EXPECT_EQ(MCPServer::instructions.size(), 960u);
}

TEST(MCPProtocol, ToolListAndUnknownTools) {
    ScopedHome home;
    auto session = serve({R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})",
                          R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{}})",
                          R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"rm_rf"}})"});
    // The order of the list is fixed. The indices below rely on it: 0 is disk_status, 5 is
    // move_to_trash, 6 is empty_trash, 7 is list_backup_destinations and 8 is backup_to_cloud.
    json tools = session.reply(1)["result"]["tools"];
    std::vector<std::string> names;
    for (const auto& tool : tools) names.push_back(tool["name"]);
    EXPECT_EQ(names,
              (std::vector<std::string>{"disk_status", "scan_directory", "largest_files", "get_suggestions",
                                        "apply_suggestion", "move_to_trash", "empty_trash", "list_backup_destinations",
                                        "backup_to_cloud", "offload_to_cloud", "backup_history", "evict_local_copies",
                                        "find_duplicates", "reveal_in_finder"}));
    // A tool with no parameters still advertises an object schema, with empty properties.
    EXPECT_EQ(tools[0]["inputSchema"], (json{{"type", "object"}, {"properties", json::object()}}));
    EXPECT_EQ(tools[7]["inputSchema"]["properties"], json::object());
    EXPECT_EQ(tools[8]["inputSchema"]["required"], (json{"source", "destination"}));
    EXPECT_EQ(tools[5]["inputSchema"]["properties"]["paths"]["items"], (json{{"type", "string"}}));
    EXPECT_EQ(tools[6]["annotations"], (json{{"title", "Empty the Trash"},
                                             {"readOnlyHint", false},
                                             {"destructiveHint", true},
                                             {"openWorldHint", false}}));
    // A call with empty params names no tool, so the error ends in an empty name.
    EXPECT_EQ(session.reply(2)["error"], (json{{"code", -32602}, {"message", "Unknown tool: "}}));
    // An unlisted name is refused by name; nothing runs.
    EXPECT_EQ(session.reply(3)["error"]["message"], "Unknown tool: rm_rf");
}

TEST(MCPProtocol, AReadOnlyServerOffersAndRunsOnlyTheToolsThatRead) {
    ScopedHome home;
    const fs::path victim = home.path("victim.txt");
    writeText(victim, "keep");
    std::vector<std::string> requests = {R"({"jsonrpc":"2.0","id":0,"method":"tools/list"})"};
    std::vector<std::string> writers;
    // The tools that write are picked by their readOnlyHint annotation, so this test follows the
    // tool list without naming them.
    for (const json& tool : MCPServer::tools())
        if (tool["annotations"]["readOnlyHint"] == false) writers.push_back(tool["name"]);
    // Each writer gets ids from 1 up and every argument any of them needs, with confirm set. A
    // refusal therefore cannot come from a missing parameter or a dry run.
    for (size_t i = 0; i < writers.size(); ++i)
        requests.push_back(
            call(int(i) + 1, writers[i], {{"paths", {victim.string()}}, {"path", victim.string()}, {"confirm", true}}));
    requests.push_back(call(100, "backup_history", json::object()));
    auto session = serve(requests, {"mcp", "--read-only"});

    // The read-only server lists exactly the read-only table.
    EXPECT_EQ(session.reply(0)["result"]["tools"], MCPServer::readOnlyTools());
    std::vector<std::string> listed;
    for (const json& tool : MCPServer::readOnlyTools()) listed.push_back(tool["name"]);
    EXPECT_EQ(listed, (std::vector<std::string>{"disk_status", "scan_directory", "largest_files", "get_suggestions",
                                                "list_backup_destinations", "backup_history", "find_duplicates"}));
    // Seven of the fourteen tools write, so seven refusals are expected.
    ASSERT_EQ(writers.size(), 7u);
    // Each write is refused as an unknown tool, just as for a name that does not exist, rather
    // than as forbidden.
    for (size_t i = 0; i < writers.size(); ++i)
        EXPECT_EQ(session.reply(int(i) + 1)["error"],
                  (json{{"code", -32602}, {"message", "Unknown tool: " + writers[i]}}));
    // A read-only tool still runs in the same session.
    EXPECT_EQ(toolResult(session, 100)["isError"], false);
    // The file that every writer was pointed at is untouched.
    EXPECT_EQ(readText(victim), "keep");

    // Called directly, the server refuses them the same way.
    auto server = MCPServer::make(stdin, stdout, stderr, MCPServer::Offer::readOnly);
    // The direct call throws instead of returning an error result, and the file survives.
    EXPECT_THROW(server->call("move_to_trash", {{"paths", {victim.string()}}, {"confirm", true}}, std::nullopt),
                 OstrevaneError);
    EXPECT_TRUE(fs::exists(victim));
}

// Reading the stored files (the configuration, the backup history) makes
// neither their folder nor a lock file beside them: a read-only server
// leaves the home as it found it, whether that folder is there or not.
TEST(MCPProtocol, AReadOnlyServerWritesNothingNotEvenAScan) {
    ScopedHome home;
    // Lists every path under the home, recursively, so a run can be compared before and after.
    auto everything = [&] {
        std::set<std::string> paths;
        for (const auto& entry : fs::recursive_directory_iterator(home.home())) paths.insert(entry.path().string());
        return paths;
    };
    // A 2 MB file gives the scanning tools something to find, so a written cache would show up in
    // the comparison.
    writeFile(home.path("Movies/clip.mov"), 2'000'000);
    const std::vector<std::string> requests = {
        call(1, "list_backup_destinations", json::object()), call(2, "backup_history", json::object()),
        call(3, "disk_status", json::object()), call(4, "largest_files", json::object()),
        call(5, "get_suggestions", json::object())};
    // First pass without the support folder; the second creates it through Paths::supportDir()
    // beforehand, so both states are covered.
    for (const bool folderThere : {false, true}) {
        if (folderThere) Paths::supportDir();
        const std::set<std::string> before = everything();
        auto session = serve(requests, {"mcp", "--read-only"});
        // Every read-only tool succeeds in both passes.
        for (int id = 1; id <= 5; ++id) EXPECT_EQ(toolResult(session, id)["isError"], false) << id;
        // An equal set of paths means nothing was added, not even a scan cache or lock file.
        EXPECT_EQ(everything(), before) << (folderThere ? "with" : "without") << " the support folder";
    }
}

TEST(MCPTools, FailingToolIsAnErrorResultWithALogLine) {
    ScopedHome home;
    // Each of the first four calls lacks a required argument. The fifth sends an id containing an
    // escape sequence and a direction-override character.
    auto session = serve({call(1, "evict_local_copies", json::object()), call(2, "backup_to_cloud", json::object()),
                          call(3, "move_to_trash", {{"paths", "~/x"}}),
                          call(4, "apply_suggestion", {{"confirm", true}}),
                          call(5, "apply_suggestion", {{"id", "\x1b[2J\u202Eid"}, {"confirm", true}})});
    auto text = [&](int id) { return toolResult(session, id)["content"][0]["text"].get<std::string>(); };
    // A missing parameter gives an error result, not a protocol error.
    EXPECT_EQ(toolResult(session, 1)["isError"], true);
    EXPECT_EQ(text(1), "Missing parameter path");
    EXPECT_EQ(text(2), "Missing parameter destination");
    EXPECT_EQ(text(3), "Missing parameter paths");
    EXPECT_EQ(text(4), "Missing parameter id");
    // Each failure is logged with a fixed prefix, the tool name and the same message the client
    // got.
    EXPECT_NE(session.err.find("[ostrevane-mcp] tool evict_local_copies failed: Missing parameter path\n"),
              std::string::npos);
    // A client's own words reach the log escaped, as the command line shows them.
    EXPECT_NE(session.err.find("failed: No suggestion with id \\x1b[2J\\u202eid."), std::string::npos) << session.err;
    // The raw control and override characters never appear in the log, only their escaped forms.
    for (const char* raw : {"\x1b", "\u202E"}) EXPECT_EQ(session.err.find(raw), std::string::npos) << session.err;
}

TEST(MCPTools, FindDuplicatesSaysWhenItsMinimumIsUnderTheScansFloor) {
    ScopedHome home;
    // Three identical 4,000-byte files, far under the 1 MiB floor of the scan.
    for (int copy = 0; copy < 3; ++copy) writeText(home.path("small/" + std::to_string(copy)), std::string(4000, 'x'));
    auto session = serve(
        {call(1, "find_duplicates", {{"min_size_mb", 0}}), call(2, "find_duplicates", json::object())});
    // A minimum below the floor gets a note explaining why small files cannot match.
    EXPECT_EQ(toolJSON(session, 1)["floorNote"],
              "Files under 1 MiB aren’t compared: the scan keeps no file that small.");
    // The default minimum gets no note, so it is not below the floor.
    EXPECT_FALSE(toolJSON(session, 2).contains("floorNote"));
}

TEST(MCPTools, AProgressTokenOfAnyKindComesBackUnchanged) {
    ScopedHome home;
    writeFile(home.path("Movies/clip.mov"), 2'000'000);
    // Five tokens of different JSON kinds: null, object, number, string and array.
    const std::vector<json> tokens = {nullptr, {{"a", 1}}, 7, "t", json::array({1, "x"})};
    std::vector<std::string> requests;
    for (size_t index = 0; index < tokens.size(); ++index)
        requests.push_back(call(static_cast<int>(index), "scan_directory", {{"refresh", true}}, tokens[index]));
    // A last scan without a token, to show that no token means no notifications.
    requests.push_back(call(99, "scan_directory", {{"refresh", true}}));
    auto session = serve(requests);
    // The notifications of a call come before its reply.
    std::vector<std::vector<json>> seen(1);
    // Notifications go into the current group; each reply closes it and opens a new one. So group
    // i holds what came before the reply to call i.
    for (const json& message : session.messages) {
        if (message.value("method", "") == "notifications/progress")
            seen.back().push_back(message["params"]["progressToken"]);
        else
            seen.emplace_back();
    }
    // Six replies make seven groups: five with tokens, one for the tokenless call, and a last one
    // after the final reply, which stays empty.
    ASSERT_EQ(seen.size(), tokens.size() + 2) << session.err;
    for (size_t index = 0; index < tokens.size(); ++index) {
        // A refreshed scan reports at least once, so an empty group would mean the token was
        // dropped.
        ASSERT_FALSE(seen[index].empty()) << tokens[index];
        // Every notification of a call carries that call's token unchanged, whatever its kind.
        for (const json& token : seen[index]) EXPECT_EQ(token, tokens[index]);
    }
    // Without a token, none.
    EXPECT_TRUE(seen[tokens.size()].empty());
}

TEST(MCPTools, ScanWithProgressAndClampedArguments) {
    ScopedHome home;
    // Five 2 MB clips and one file four folders deep make a home worth scanning.
    for (int i = 0; i < 5; ++i) writeFile(home.path("Movies/clip" + std::to_string(i) + ".mov"), 2'000'000);
    writeFile(home.path("Documents/a/b/c/deep.bin"), 3'000'000);
    // The first call asks for depth 0 and top 500, outside their ranges, with a token. The second
    // asks for a depth of 1e300 under ~/Movies.
    auto session = serve({call(1, "scan_directory", {{"depth", 0}, {"top", 500}}, "tok-1"),
                          call(2, "scan_directory", {{"path", "~/Movies"}, {"depth", 1e300}}),
                          call(3, "disk_status", json::object())});
    json view = toolJSON(session, 1);
    // With no path given, the scan covers the home.
    EXPECT_EQ(view["path"], home.home());
    auto notifications = session.notifications();
    ASSERT_GE(notifications.size(), 1u);
    EXPECT_EQ(notifications[0]["params"]["progressToken"], "tok-1");
    // Notifications carry no id, so clients do not read them as replies.
    EXPECT_FALSE(notifications[0].contains("id"));
    // The second call is answered from the home scan, with no token and no notification.
    json movies = toolJSON(session, 2);
    EXPECT_EQ(movies["fromCache"], true);
    // The cached answer added no notification: the whole session sent exactly one.
    EXPECT_EQ(notifications.size(), 1u);
    // Paths are written with their slashes unescaped.
    EXPECT_EQ(session.lines.back().find("\\/"), std::string::npos);
    json status = toolJSON(session, 3);
    EXPECT_EQ(status["home"], home.home());
    // The home scan from the first call is visible to disk_status.
    EXPECT_TRUE(status.contains("lastHomeScan"));
}

TEST(MCPTools, TrashToolsAreDryRunsUnlessConfirmed) {
    ScopedHome home;
    auto victim = writeFile(home.path("old/report.pdf"), 10'000);
    writeFile(home.path("Documents/keep.txt"), 10);
    // One trash without confirm, one confirmed trash of ~/Documents, and empty_trash without
    // confirm.
    auto session = serve({call(1, "move_to_trash", {{"paths", {"~/old/report.pdf"}}}),
                          call(2, "move_to_trash", {{"paths", {"~/Documents"}}, {"confirm", true}}),
                          call(3, "empty_trash", json::object())});
    json dry = toolJSON(session, 1);
    // Without confirm nothing moves and the report says it was a dry run.
    EXPECT_EQ(dry["dryRun"], true);
    EXPECT_TRUE(fs::exists(victim));
    json refused = toolJSON(session, 2);
    // Even confirmed, ~/Documents is refused: it appears once under failed, and nothing is
    // trashed.
    EXPECT_EQ(refused["trashed"], json::array());
    EXPECT_EQ(refused["failed"].size(), 1u);
    EXPECT_TRUE(fs::exists(home.path("Documents/keep.txt")));
    // empty_trash without confirm is also a dry run.
    json emptyDry = toolJSON(session, 3);
    EXPECT_EQ(emptyDry["dryRun"], true);

    // A fresh session with confirm set moves the file.
    auto confirmed = serve({call(1, "move_to_trash", {{"paths", {"~/old/report.pdf"}}, {"confirm", true}})});
    json moved = toolJSON(confirmed, 1);
    EXPECT_EQ(moved["dryRun"], false);
    // The report lists the expanded absolute path, not the ~ form that was given.
    EXPECT_EQ(moved["trashed"], (json{victim.string()}));
    EXPECT_FALSE(fs::exists(victim));
}

TEST(MCPTools, APathGivenTwiceOrInsideAnotherGivenIsMovedOnceAndCountedOnce) {
    ScopedHome home;
    writeFile(home.path("old/a.bin"), 300'000);
    writeFile(home.path("old/b.bin"), 300'000);
    // Four spellings of one folder, plus a file inside it: tilde, trailing slash, absolute, and a
    // child.
    const json paths = {"~/old", "~/old/", home.path("old").string(), "~/old/a.bin"};
    auto session = serve(
        {call(1, "move_to_trash", {{"paths", paths}}), call(2, "move_to_trash", {{"paths", {"~/old"}}})});
    json dry = toolJSON(session, 1);
    // They all collapse into the one folder. The child is covered by its parent and is neither
    // listed again nor reported as a failure.
    EXPECT_EQ(dry["trashed"], (json{home.path("old").string()}));
    EXPECT_EQ(dry["failed"], json::array());
    // The bytes match a plain call on ~/old, so neither the repeated folder nor the file inside it
    // is counted twice.
    EXPECT_EQ(dry["bytes"], toolJSON(session, 2)["bytes"]);

    // Confirmed, the same list moves the folder once with the same totals, and the folder is gone.
    auto confirmed = serve({call(1, "move_to_trash", {{"paths", paths}, {"confirm", true}})});
    json moved = toolJSON(confirmed, 1);
    EXPECT_EQ(moved["trashed"], dry["trashed"]);
    EXPECT_EQ(moved["failed"], json::array());
    EXPECT_EQ(moved["bytes"], dry["bytes"]);
    EXPECT_FALSE(fs::exists(home.path("old")));
}

TEST(MCPTools, NulBytesAndBlanksInPathsAreRefusedAndEdgeBlanksKept) {
    ScopedHome home;
    writeFile(home.path("Documents/keep.txt"), 10);
    // Two names differing only by a leading blank; only the one with the blank may be moved.
    writeFile(home.path(" important"), 10);
    writeFile(home.path("important"), 10);
    fs::create_directories(home.path("Backups"));
    // The explicit length of 13 keeps the NUL and the x after it in the string; a plain C-string
    // constructor would stop at the NUL.
    const std::string nul("~/Documents\0x", 13), backups = home.path("Backups").string();
    // The blank path only in a dry run: where it is not refused, it names
    // the working folder of whoever runs the tests.
    auto session = serve({call(1, "move_to_trash", {{"paths", {nul, " "}}}),
                          call(6, "move_to_trash", {{"paths", {nul}}, {"confirm", true}}),
                          call(2, "offload_to_cloud", {{"source", nul}, {"destination", backups}, {"confirm", true}}),
                          call(3, "scan_directory", {{"path", " "}}), call(4, "reveal_in_finder", {{"path", nul}}),
                          call(5, "move_to_trash", {{"paths", {"~/ important"}}, {"confirm", true}})});
    json refused = toolJSON(session, 1);
    EXPECT_EQ(refused["trashed"], json::array());
    // Each refused path is reported with the text as given and its reason, in the order given.
    EXPECT_EQ(refused["failed"], (json{{{"path", nul}, {"reason", "The path contains a NUL byte"}},
                                       {{"path", " "}, {"reason", "The path is blank"}}}));
    auto error = [&](int id) { return toolResult(session, id)["content"][0]["text"].get<std::string>(); };
    // Tools taking a single path fail outright with the same reasons.
    EXPECT_EQ(error(2), "The path contains a NUL byte");
    EXPECT_EQ(error(3), "The path is blank");
    EXPECT_EQ(error(4), "The path contains a NUL byte");
    // Confirmed, a path with a NUL still moves nothing.
    EXPECT_EQ(toolJSON(session, 6)["trashed"], json::array());
    EXPECT_TRUE(fs::exists(home.path("Documents/keep.txt")));
    // The offload was refused before creating its folder under the destination.
    EXPECT_FALSE(fs::exists(home.path("Backups/Ostrevane Backups")));

    // A path with a leading blank keeps the blank, so " important" is trashed and "important"
    // stays.
    EXPECT_EQ(toolJSON(session, 5)["trashed"], (json{home.home() + "/ important"}));
    EXPECT_FALSE(fs::exists(home.path(" important")));
    EXPECT_TRUE(fs::exists(home.path("important")));
}

TEST(MCPTools, AnErrorNamingAPathThatIsNoUTF8IsStillAnswered) {
    ScopedHome scoped;
    // A home folder whose name is no UTF-8: the errors of paths under it name
    // it, and a reply that cannot be encoded would leave the client waiting.
    const fs::path home = scoped.path("bad\xff");
    fs::create_directories(home);
    // The environment variable points the tools at that folder as home.
    ScopedEnv badHome("OSTREVANE_HOME", home.string());
    fs::create_directories(scoped.path("Backups"));
    const std::string backups = scoped.path("Backups").string();
    // Three tools that fail naming a path under the bad home, then a ping and a status call.
    auto session = serve({call(1, "evict_local_copies", {{"path", "~/gone"}}),
                          call(2, "backup_to_cloud", {{"source", "~/gone"}, {"destination", backups}}),
                          call(3, "scan_directory", {{"path", "~/gone"}}),
                          R"({"jsonrpc":"2.0","id":4,"method":"ping"})", call(5, "disk_status", json::object())});
    // Five lines for five requests: every error was encoded and sent, and the server kept going.
    ASSERT_EQ(session.lines.size(), 5u) << session.err;
    const std::string shownHome = home.string();
    for (int id = 1; id <= 3; ++id) {
        json result = toolResult(session, id);
        EXPECT_EQ(result["isError"], true);
        // Named in a sentence as every path is, its stray byte quoted.
        EXPECT_NE(result["content"][0]["text"].get<std::string>().find(DisplayText::path(shownHome + "/gone")),
                  std::string::npos)
            << result.dump();
    }
    // And the status names that home rather than fail to encode as a whole.
    EXPECT_EQ(toolJSON(session, 5).value("home", ""), shownHome);
}

TEST(MCPTools, NamesFoundOnDiskThatAreNoUTF8AreListedNotAnEncodingFailure) {
    ScopedHome home;
    ScopedHooks<Rclone::Hooks> rclone;
    // No rclone is found, so only local folders can be offered as destinations.
    rclone->locate = [] { return std::optional<std::string>(); };
    // A disk whose label came in a legacy code page, mounted under its name,
    // and a sync client's folder named after an account in one.
    const fs::path volume = home.scratch() / "M\xfcll";
    fs::create_directories(volume);
    // The mount table is overridden so the tools see that folder as a mounted volume.
    ScopedMountTable table({volume});
    // A sync folder whose path also holds a byte that is not valid UTF-8.
    fs::create_directories(home.path("Insync/m\xe9@gmail.com/Google Drive"));
    auto server = MCPServer::make(stdin, stdout, stderr);
    // Calls a tool in-process, parses its output and looks in `list` for an entry whose `key`
    // equals the raw path. The whole document is printed when it is missing.
    auto listed = [&](const std::string& tool, const char* list, const char* key, const std::string& value) {
        json document = JSONOut::parse(server->call(tool, json::object(), std::nullopt));
        for (const json& entry : document.value(list, json::array()))
            if (entry[key] == value) return true;
        ADD_FAILURE() << tool << ": " << document.dump();
        return false;
    };
    // The volume is listed under its raw bytes, not dropped and not turned into an encoding
    // failure.
    EXPECT_TRUE(listed("disk_status", "volumes", "mountPoint", volume.string()));
    EXPECT_TRUE(listed("list_backup_destinations", "destinations", "path",
                       home.path("Insync/m\xe9@gmail.com/Google Drive").string()));
}

TEST(MCPTools, ListingDestinationsSaysWhenTheConfigurationCannotBeRead) {
    ScopedHome home;
    // With no configuration file, the listing carries no warning.
    auto first = serve({call(1, "list_backup_destinations", json::object())});
    EXPECT_FALSE(toolJSON(first, 1).contains("warning"));
    // A truncated JSON document as the configuration file.
    writeText(ConfigStore::filePath(), "{\"plans\": [");
    auto second = serve({call(1, "list_backup_destinations", json::object())});
    json listing = toolJSON(second, 1);
    // The unreadable file is ignored, so no plans are listed, and a warning names the file by its
    // abbreviated path.
    EXPECT_EQ(listing["plans"], json::array());
    EXPECT_EQ(listing["warning"], "The configuration file " + Paths::abbreviate(ConfigStore::filePath().string()) +
                                      " couldn’t be read and was ignored.");
}

TEST(MCPTools, RevealEscapesItsPath) {
    ScopedHome home;
    // The path holds a double quote and a backslash.
    auto session = serve({call(1, "reveal_in_finder", {{"path", "~/we\"ird\\name"}})});
    json revealed = toolJSON(session, 1);
    // The reported path is the home expansion with both characters as given, neither escaped nor
    // altered.
    EXPECT_EQ(revealed["revealed"], home.home() + "/we\"ird\\name");
}

TEST(MCPTools, HugeAndNegativeNumbersAreSafe) {
    ScopedHome home;
    writeFile(home.path("big.bin"), 2'000'000);
    // A negative limit with a half-megabyte minimum, an absurdly large minimum, and a hugely
    // negative history limit.
    auto session = serve({call(1, "largest_files", {{"limit", -5}, {"min_size_mb", 0.5}}),
                          call(2, "largest_files", {{"min_size_mb", 1e300}}),
                          call(3, "backup_history", {{"limit", -1e30}})});
    json files = toolJSON(session, 1);
    // With a limit of -5, the one 2 MB file over 0.5 MB is still returned, so the limit does not
    // go below one.
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0]["path"], home.home() + "/big.bin");
    // A minimum of 1e300 MB gives an error result instead of overflowing.
    EXPECT_EQ(toolResult(session, 2)["isError"], true);
    // A history limit of -1e30 on an empty history gives an empty array.
    EXPECT_EQ(toolJSON(session, 3), json::array());
}

namespace {
// Counts the levels of children below `node`: a leaf gives 0 and a node whose only child is a leaf
// gives 1. It recurses once per level.
int depthOf(const json& node) {
    int deepest = 0;
    if (node.contains("children"))
        for (const auto& child : node["children"]) deepest = std::max(deepest, 1 + depthOf(child));
    return deepest;
}
}  // namespace

TEST(MCPTools, CountsAreClampedAndDefaulted) {
    ScopedHome home;
    fs::path folder = home.path("deep");
    // A chain of eight nested folders, level0 to level7, each holding a 2 MB file, so the tree is
    // deeper than any allowed depth.
    for (int level = 0; level < 8; ++level) {
        folder /= "level" + std::to_string(level);
        writeFile(folder / "data.bin", 2'000'000);
    }
    // Three side folders under deep, so a tree cut down to one child shows that the top count was
    // applied.
    for (int i = 0; i < 3; ++i) writeFile(home.path("deep/side" + std::to_string(i) + "/x.bin"), 2'000'000);
    const std::string deep = home.path("deep").string();
    auto session = serve({call(1, "scan_directory", {{"path", deep}, {"depth", 9}}),
                          call(2, "scan_directory", {{"path", deep}, {"depth", 0}, {"top", 0}}),
                          call(3, "scan_directory", {{"path", deep}, {"depth", "3"}}),
                          call(4, "largest_files", {{"path", deep}, {"limit", 0}, {"min_size_mb", 1}}),
                          call(5, "largest_files", {{"path", deep}, {"limit", 2.9}, {"min_size_mb", 1}})});
    // Asking for depth 9 yields a tree six levels deep, so the depth is capped.
    EXPECT_EQ(depthOf(toolJSON(session, 1)["tree"]), 6);
    json smallest = toolJSON(session, 2)["tree"];
    // Depth 0 and top 0 are raised to the smallest values: one level with one child.
    EXPECT_EQ(depthOf(smallest), 1);
    EXPECT_EQ(smallest["children"].size(), 1u);
    EXPECT_EQ(depthOf(toolJSON(session, 3)["tree"]), 2);  // a string is no integer: the default
    // A limit of 0 still returns one file.
    EXPECT_EQ(toolJSON(session, 4).size(), 1u);
    EXPECT_EQ(toolJSON(session, 5).size(), 2u);  // fractions are truncated
}

TEST(MCPTools, SuggestionIdsAreCheckedAgainstTheReport) {
    ScopedHome home;
    // A 51 MB disk image in Downloads, so the report has suggestions to list.
    writeFile(home.path("Downloads/tool.iso"), 51'000'000);
    auto session = serve({call(1, "get_suggestions", json::object()),
                          call(2, "apply_suggestion", {{"id", "no-such-id"}, {"confirm", true}})});
    std::vector<std::string> ids;
    const json report = toolJSON(session, 1);
    for (const auto& suggestion : report["suggestions"]) ids.push_back(suggestion["id"]);
    ASSERT_FALSE(ids.empty());
    std::string available;
    // Joins the ids with ", " in report order, which the error text is expected to reproduce.
    for (const auto& id : ids) available += (available.empty() ? "" : ", ") + id;
    json failed = toolResult(session, 2);
    EXPECT_EQ(failed["isError"], true);
    // An unknown id fails and lists every available id, and the image is untouched.
    EXPECT_EQ(failed["content"][0]["text"], "No suggestion with id no-such-id. Available: " + available);
    EXPECT_TRUE(fs::exists(home.path("Downloads/tool.iso")));
}

// Emptying the Trash through its suggestion deletes what the session was
// shown of the Trash (by get_suggestions or a dry run of it); a cache the
// session moved there in between stays restorable. Shown nothing, the
// session approved nothing to delete.
TEST(MCPTools, ApplyingTheTrashSuggestionKeepsWhatTheSessionMovedThereSinceItWasShown) {
    // One scenario: its label, its four requests, and whether the trash suggestion was shown
    // before the cache was moved.
    struct Case {
        const char* name;
        std::vector<std::string> requests;
        bool shown;
    };
    // In the first two cases the trash is shown at call 1 or 2, before call 3 moves a cache into
    // it. In the third, the disk_status calls only fill the first ids, so the trash is never
    // shown.
    const std::vector<Case> sessions = {
        {"shown by get_suggestions",
         {call(1, "get_suggestions", json::object()), call(2, "apply_suggestion", {{"id", "trash"}}),
          call(3, "apply_suggestion", {{"id", "xdg-cache-apps"}, {"confirm", true}}),
          call(4, "apply_suggestion", {{"id", "trash"}, {"confirm", true}})},
         true},
        {"shown by a dry run",
         {call(1, "disk_status", json::object()), call(2, "apply_suggestion", {{"id", "trash"}}),
          call(3, "apply_suggestion", {{"id", "xdg-cache-apps"}, {"confirm", true}}),
          call(4, "apply_suggestion", {{"id", "trash"}, {"confirm", true}})},
         true},
        {"never shown",
         {call(1, "disk_status", json::object()), call(2, "disk_status", json::object()),
          call(3, "apply_suggestion", {{"id", "xdg-cache-apps"}, {"confirm", true}}),
          call(4, "apply_suggestion", {{"id", "trash"}, {"confirm", true}})},
         false},
    };
    // Each case gets a fresh home and its own Trash.
    for (const auto& [name, requests, shownFirst] : sessions) {
        SCOPED_TRACE(name);
        ScopedHome home;
        // A 12 MB track and a 60 MB cache file give the Trash and the cache suggestion something
        // to hold.
        allocate(home.path("Music/track03.flac"), 12'000'000);
        allocate(home.path(".cache/pip/http/wheel"), 60'000'000);
        // The track is trashed through the command line before the session starts, so it was
        // already there when the suggestion was shown.
        ASSERT_EQ(runCLI({"trash", "~/Music/track03.flac", "--execute"}).status, 0);
        const fs::path files = Trash::filesFolder();
        ASSERT_TRUE(fs::exists(files / "track03.flac"));
        // The Trash's allocated size before the session: the bytes a shown suggestion may free.
        const int64_t shown = Trash::allocatedSize();
        auto session = serve(requests);
        // Applying the cache suggestion trashes the pip http folder, after the trash suggestion
        // was shown.
        EXPECT_EQ(toolJSON(session, 3)["trashed"], (json{home.path(".cache/pip/http").string()}));
        const json emptied = toolJSON(session, 4);
        EXPECT_EQ(emptied["failed"], json::array());
        // Shown, the emptying frees exactly what was shown; never shown, it frees nothing.
        EXPECT_EQ(emptied["bytes"], shownFirst ? shown : 0);
        // The message counts what was kept and how to empty it: one item (the cache) when shown,
        // both items when not.
        const std::string kept = shownFirst ? " 1 item moved to the Trash since the suggestion was made was kept; "
                                              "ostrevane empty-trash --confirm empties it."
                                            : " 2 items moved to the Trash since the suggestion was made were kept; "
                                              "ostrevane empty-trash --confirm empties them.";
        EXPECT_TRUE(emptied["message"].get<std::string>().ends_with(kept)) << emptied["message"];
        // The track is deleted only when the session had been shown it.
        EXPECT_EQ(fs::exists(files / "track03.flac"), !shownFirst);
        // The cache moved in between stays in the Trash and can still be restored.
        EXPECT_TRUE(fs::exists(files / "http/wheel"));
    }
}

// What another program trashes after the suggestion was shown stays, though
// its record, written in a zone hours behind, says it was deleted before.
TEST(MCPTools, ApplyingTheTrashSuggestionKeepsWhatAnotherProgramTrashedSinceItWasShown) {
    ScopedHome home;
    allocate(home.path("Music/track03.flac"), 12'000'000);
    ASSERT_EQ(runCLI({"trash", "~/Music/track03.flac", "--execute"}).status, 0);
    // In-process server, so all calls share one session state.
    auto server = MCPServer::make(stdin, stdout, stderr);
    auto run = [&](const std::string& tool, const json& arguments) {
        return JSONOut::parse(server->call(tool, arguments, std::nullopt));
    };
    // Shows the trash suggestion, fixing what the session has seen.
    run("get_suggestions", json::object());
    // A time five hours before now, written in local time with no zone.
    const std::time_t earlier = std::time(nullptr) - 5 * 3600;
    std::tm local{};
    ::localtime_r(&earlier, &local);
    char date[32];
    // Formats the time as a trash record's deletion date.
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    const fs::path files = Trash::filesFolder();
    // Adds a file and its record straight into the Trash, as another program would, after the
    // suggestion was shown.
    writeFile(files / "report.txt", 10);
    writeText(fs::path(Trash::infoFolder()) / "report.txt.trashinfo",
              "[Trash Info]\nPath=" + home.path("Documents/report.txt").string() + "\nDeletionDate=" + date + "\n");

    const json emptied = run("apply_suggestion", {{"id", "trash"}, {"confirm", true}});
    // The added file is kept although its record dates it before the suggestion, so that date
    // alone does not decide what counts as shown.
    EXPECT_TRUE(emptied["message"].get<std::string>().ends_with(
        " 1 item moved to the Trash since the suggestion was made was kept; ostrevane empty-trash --confirm "
        "empties it."))
        << emptied["message"];
    // The track that was shown is deleted; the newer report stays.
    EXPECT_FALSE(fs::exists(files / "track03.flac"));
    EXPECT_TRUE(fs::exists(files / "report.txt"));
}

// A confirmed clean moves what the dry run it confirms listed, not what a
// new scan finds by then, and names what it left.
TEST(MCPTools, AConfirmedApplyMovesOnlyWhatTheSessionsDryRunListed) {
    ScopedHome home;
    ScopedHooks<Rclone::Hooks> rclone;
    // No rclone is found, so only local state affects the suggestions.
    rclone->locate = [] { return std::optional<std::string>(); };
    // 200 days in seconds: 200 × 86,400 = 17,280,000.
    const double old = 200.0 * 86'400;
    // Two 60 MB files aged 200 days make the old-downloads suggestion list exactly them.
    for (const char* name : {"a.csv", "b.csv"}) setAge(allocate(home.path("Downloads") / name, 60'000'000), old);
    writeFile(home.path("scratch.txt"), 10);
    auto server = MCPServer::make(stdin, stdout, stderr);
    auto run = [&](const std::string& tool, const json& arguments) {
        return JSONOut::parse(server->call(tool, arguments, std::nullopt));
    };
    run("get_suggestions", json::object());
    // Applying without confirm is the dry run that fixes what a later confirm may move.
    const json dry = run("apply_suggestion", {{"id", "downloads-old"}});
    const json listed = {home.path("Downloads/a.csv").string(), home.path("Downloads/b.csv").string()};
    ASSERT_EQ(dry["trashed"].size(), 2u) << dry.dump();
    // A third old file appears after the dry run, which a new scan would list.
    setAge(allocate(home.path("Downloads/c.csv"), 60'000'000), old);
    // A move of anything drops the stored scan: the confirm scans afresh.
    run("move_to_trash", {{"paths", {"~/scratch.txt"}}, {"confirm", true}});

    const json moved = run("apply_suggestion", {{"id", "downloads-old"}, {"confirm", true}});
    std::vector<std::string> trashed = moved["trashed"];
    // Sorted because the order of the trashed list is not what is being checked.
    std::sort(trashed.begin(), trashed.end());
    // Only the two files from the dry run were moved.
    EXPECT_EQ(json(trashed), listed);
    // The new file stays and the message names it by its ~ path.
    EXPECT_TRUE(fs::exists(home.path("Downloads/c.csv")));
    EXPECT_TRUE(moved["message"].get<std::string>().ends_with(
        " 1 newer item the dry run didn’t list was left where it is: ~/Downloads/c.csv."))
        << moved["message"];
}

// A confirmed clean moves the items its dry run listed as that dry run
// measured them: one replaced since by a folder of the same name (holding
// the user's documents) stays, whether the confirm reads the dry run's
// stored scan or scans afresh and finds the folder old enough to list.
TEST(MCPTools, AConfirmedApplyMovesOnlyWhatTheDryRunMeasured) {
    const double old = 200.0 * 86'400;
    // Runs twice: once the confirm can use the dry run's stored scan, once the store is dropped
    // first.
    for (const bool scannedAgain : {false, true}) {
        ScopedHome home;
        ScopedHooks<Rclone::Hooks> rclone;
        rclone->locate = [] { return std::optional<std::string>(); };
        for (const char* name : {"a.bin", "b.bin"}) setAge(allocate(home.path("Downloads") / name, 60'000'000), old);
        // A folder of documents holding one 60 MB film; `work` is that folder.
        const fs::path work = allocate(home.path("Documents/work/film.mkv"), 60'000'000).parent_path();
        // Aging the film lets a fresh scan find the folder old enough to list.
        setAge(work / "film.mkv", old);
        writeFile(home.path("scratch.txt"), 10);
        auto server = MCPServer::make(stdin, stdout, stderr);
        auto run = [&](const std::string& tool, const json& arguments) {
            return JSONOut::parse(server->call(tool, arguments, std::nullopt));
        };
        const json dry = run("apply_suggestion", {{"id", "downloads-old"}});
        ASSERT_EQ(dry["trashed"].size(), 2u) << dry.dump();
        const fs::path item = home.path("Downloads/a.bin");
        // Replaces the dry run's a.bin with the documents folder under the same name.
        fs::remove(item);
        fs::rename(work, item);
        // A move of anything drops the stored scan: the confirm scans afresh.
        if (scannedAgain) run("move_to_trash", {{"paths", {"~/scratch.txt"}}, {"confirm", true}});

        const json moved = run("apply_suggestion", {{"id", "downloads-old"}, {"confirm", true}});
        // The documents survive either way, because the item no longer matches what the dry run
        // measured.
        EXPECT_TRUE(fs::exists(item / "film.mkv")) << "the documents were moved: " << moved.dump();
        // Only b.bin, unchanged since the dry run, is moved.
        EXPECT_EQ(moved["trashed"], (json{home.path("Downloads/b.bin").string()})) << moved.dump();
        // The replaced item is reported as failed with a reason telling the user to rescan.
        EXPECT_EQ(
            moved["failed"],
            (json{{{"path", item.string()}, {"reason", "It changed since the scan; run `ostrevane scan --refresh`"}}}))
            << moved.dump();
    }
}

TEST(MCPTools, BackupsCopyUnlessDryRunAndHistoryKeepsTheNewestFirst) {
    ScopedHome home;
    writeFile(home.path("work/a.txt"), 100);
    // A file under node_modules, which the default exclusions skip.
    writeFile(home.path("work/node_modules/pkg.js"), 100);
    fs::create_directories(home.path("Backups"));
    const std::string destination = home.path("Backups").string();
    // A dry run, a copy with a string exclude, a copy with an array exclude, two history reads and
    // an offload without a source.
    auto session = serve(
        {call(1, "backup_to_cloud", {{"source", "~/work"}, {"destination", destination}, {"dry_run", true}}),
         call(2, "backup_to_cloud", {{"source", "~/work"}, {"destination", destination}, {"exclude", "a.txt"}}),
         call(3, "backup_to_cloud", {{"source", "~/work"}, {"destination", destination}, {"exclude", {"a.txt"}}}),
         call(4, "backup_history", json::object()), call(5, "backup_history", {{"limit", 0}}),
         call(6, "offload_to_cloud", {{"destination", destination}})});
    json dry = toolJSON(session, 1);
    EXPECT_EQ(dry["dryRun"], true);
    // Without dry_run the copy is real; a plain-string exclude is ignored while
    // the default names still apply.
    json real = toolJSON(session, 2);
    EXPECT_EQ(real["dryRun"], false);
    EXPECT_EQ(real["filesCopied"], 1);
    // The copy holds a.txt but not node_modules, so the defaults applied and the string was
    // ignored.
    EXPECT_TRUE(fs::exists(fs::path(real["target"].get<std::string>()) / "a.txt"));
    EXPECT_FALSE(fs::exists(fs::path(real["target"].get<std::string>()) / "node_modules"));
    json excluded = toolJSON(session, 3);
    // The array exclude removes a.txt, the only file left after the defaults, so nothing is
    // counted.
    EXPECT_EQ(excluded["filesTotal"], 0);

    json history = toolJSON(session, 4);
    ASSERT_EQ(history.size(), 2u);  // dry runs are not recorded
    // Newest first: the excluded run, then the real one.
    EXPECT_EQ(history[0]["id"], excluded["id"]);
    EXPECT_EQ(history[1]["id"], real["id"]);
    // A limit of 0 is raised to one entry, the newest.
    json one = toolJSON(session, 5);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0]["id"], excluded["id"]);

    // The destination resolves before the source is asked for.
    EXPECT_EQ(toolResult(session, 6)["content"][0]["text"], "Missing parameter source");
}

TEST(MCPTools, AnUnreadableHistoryIsAnErrorAndTheNextBackupSaysItWasKept) {
    ScopedHome home;
    writeFile(home.path("work/a.txt"), 100);
    fs::create_directories(home.path("Backups"));
    // A history file that is not valid JSON.
    writeText(BackupHistory::filePath(), "{ not json");
    auto session = serve(
        {call(1, "backup_history", json::object()),
         call(2, "backup_to_cloud", {{"source", "~/work"}, {"destination", home.path("Backups").string()}}),
         call(3, "backup_history", json::object())});
    json unreadable = toolResult(session, 1);
    // Reading the broken history is an error result that names the file by its abbreviated path.
    EXPECT_EQ(unreadable["isError"], true);
    EXPECT_EQ(unreadable["content"][0]["text"], "The backup history file " +
                                                    Paths::abbreviate(BackupHistory::filePath().string()) +
                                                    " couldn’t be read and was ignored.");
    // The next backup still runs and notes that the unreadable contents were kept in a file under
    // the home.
    EXPECT_TRUE(toolJSON(session, 2)["historyNotice"].get<std::string>().starts_with(
        "The backup history file couldn’t be read; its contents were kept in ~/"));
    // Afterwards the history holds only the new backup.
    EXPECT_EQ(toolJSON(session, 3).size(), 1u);
}

TEST(MCPProgress, FirstEventIsSentAndLaterOnesAtMostOncePerSecond) {
    ScopedHome home;
    FILE* out = std::tmpfile();
    // An empty input stream that the server never reads; only its output matters here.
    FILE* in = std::tmpfile();
    auto server = MCPServer::make(in, out, stderr);
    // Without a token neither progress callback is made, so nothing can be sent.
    EXPECT_FALSE(server->scanProgress(std::nullopt));
    EXPECT_FALSE(server->backupProgress(std::nullopt));

    auto scan = server->scanProgress(json(7));
    ASSERT_TRUE(scan);
    // Fifty scan events in a quick loop: the first goes out, and the rest fall within the
    // one-second window.
    for (int i = 1; i <= 50; ++i) scan(ScanProgress{i, 1000 * i, ""});
    // The backup callback keeps its own timer, so its first event goes out although scan events
    // were just sent.
    auto backup = server->backupProgress(json("b"));  // a throttle of its own
    BackupProgress progress;
    progress.filesDone = 1;
    progress.filesTotal = 4;
    progress.bytesDone = 10;
    progress.bytesTotal = 40;
    // One backup event: 1 of 4 files and 10 of 40 bytes.
    backup(progress);

    std::rewind(out);
    std::vector<json> lines;
    for (char buffer[4096]; std::fgets(buffer, sizeof buffer, out);) lines.push_back(json::parse(buffer));
    std::fclose(out);
    std::fclose(in);
    // Two lines in total: the first scan event and the backup event.
    ASSERT_EQ(lines.size(), 2u);
    // The scan event reports the file count as progress with no total; 1,000 bytes are shown as 1
    // KB.
    EXPECT_EQ(lines[0],
              (json{{"jsonrpc", "2.0"},
                    {"method", "notifications/progress"},
                    {"params", {{"progressToken", 7}, {"progress", 1}, {"message", "Scanned 1 file, 1 KB"}}}}));
    // The backup event reports bytes as progress and total, with the file count in the message.
    EXPECT_EQ(lines[1]["params"],
              (json{{"progressToken", "b"}, {"progress", 10}, {"total", 40}, {"message", "Processed 1/4 files"}}));
}

TEST(MCPTools, ATerminateSignalBeforeTheMoveLeavesTheSourceAndStopsTheServerOnceAnswered) {
    ScopedHome home;
    writeFile(home.path("work/a.txt"), 100);
    const fs::path drive = home.path("Backups");
    fs::create_directories(drive);
    ScopedHooks<Backup::Hooks> hooks;
    // The hook raises SIGTERM after the offload's check and before it moves the source.
    hooks->afterCheck = [] { std::raise(SIGTERM); };
    // An offload with confirm set, then a ping that should never be reached.
    const std::string input = call(1, "offload_to_cloud",
                                   {{"source", "~/work"}, {"destination", drive.string()}, {"confirm", true}}) +
                              "\n" + R"({"jsonrpc":"2.0","id":2,"method":"ping"})" + "\n";
    // In-process, so the hook and the signal act on the server running here.
    const std::vector<json> replies = repliesTo(input);
    // The offload is answered before the server stops.
    ASSERT_EQ(replies.size(), 1u) << "the ping after the stop is not served";
    const json report = JSONOut::parse(replies[0]["result"]["content"][0]["text"].get<std::string>());
    // The report says the source was not trashed, and the file is still in place.
    EXPECT_EQ(report["sourceTrashed"], false);
    EXPECT_TRUE(fs::exists(home.path("work/a.txt")));
    // No offload record was left for this computer.
    EXPECT_EQ(entriesOf(drive / "Ostrevane Backups/.offloads" / Host::computerName()), std::vector<std::string>{});
}
