/*
 * Runs a server that reads one JSON-RPC request per input line, writes each reply as one output
 * line, and logs tool failures to the error stream. run feeds lines through a length-capped reader
 * into handle, which parses with a nesting cap and answers initialize, ping, tools/list and
 * tools/call. writeLine is the only writer, and it serialises output under a lock so that replies
 * and progress notifications sent from other threads never interleave. Progress callbacks keep
 * only a weak reference to the server, so the server must be created through make for
 * weak_from_this to yield anything. Offer chooses between every tool in the table and only the
 * read-only ones.
 */
#include "service/MCPServer.hpp"

#include <chrono>

#include "backup/Backup.hpp"
#include "base/DisplayText.hpp"
#include "base/InputLimits.hpp"
#include "base/LineReader.hpp"
#include "base/ProgressPace.hpp"
#include "scan/Scanner.hpp"
#include "service/MCPToolTable.hpp"
#include "text/Localization.hpp"

// Returned as the instructions member of the initialize reply.
const std::string MCPServer::instructions =
    "Ostrevane inspects disk usage on this computer, suggests what to clean up, and backs folders up to cloud drives.\n"
    "Typical flow: disk_status \u2192 get_suggestions (runs a full home scan the first time; can take a minute) "
    "\u2192 scan_directory / largest_files to dig deeper \u2192 propose a plan to the user \u2192 act.\n"
    "Safety rules: tools that change anything default to a dry run. Show the user the dry-run result and get "
    "their explicit approval before calling again with confirm=true. Cleanup only moves items to the Trash "
    "(recoverable); space is freed when the Trash is emptied, and empty_trash is permanent. Suggestions with "
    "risk \"caution\" or autoApplicable=false must be handled by the user or with the suggested command \u2014 "
    "never work around that by trashing their paths wholesale. To free space without losing data, prefer "
    "offload_to_cloud (backup, verify, then trash).\n"
    "Sizes are allocated bytes on disk; human-readable strings are included next to every byte count.";

namespace {

const char* const serverName = "ostrevane";
const char* const serverTitle = "Ostrevane";
// The first entry is the one chosen when the client asks for a version not listed here or asks for
// none.
const char* const supportedVersions[] = {"2025-06-18", "2025-03-26", "2024-11-05"};
// No request needs more than a handful of levels; the cap keeps a hostile
// line from nesting the parser, the reply and its encoder out of the stack.
constexpr int requestDepthLimit = 64;

/// The member `key` of `object` when it is an object, else an empty object.
json objectMember(const json& object, const char* key) {
    // A missing member or a non-object one, such as "params": [1], gives {}, so the find calls
    // made on the result need no type checks.
    auto found = object.find(key);
    return found != object.end() && found->is_object() ? *found : json::object();
}

/// Compact, slashes unescaped; none when the message cannot be serialised.
std::optional<std::string> serialise(const json& message) {
    // The encoder signals failure by returning this sentinel document, and writeLine then drops
    // the message instead of writing it.
    std::string text = JSONOut::encode(message, false);
    if (text == JSONOut::failureDocument) return std::nullopt;
    return text;
}

// The steady clock is monotonic, so wall-clock changes do not disturb the spacing of progress
// notifications.
double absoluteSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

const json& MCPServer::tools() {
    // Built once, on the first call, from the tool table. Initialising a function-local static is
    // thread-safe.
    static const json listing = [] {
        json entries = json::array();
        for (const MCPTools::Tool& tool : MCPTools::table()) entries.push_back(tool.listing());
        return entries;
    }();
    return listing;
}

const json& MCPServer::readOnlyTools() {
    static const json listing = [] {
        json entries = json::array();
        for (const MCPTools::Tool& tool : MCPTools::table())
            if (tool.readOnly) entries.push_back(tool.listing());
        return entries;
    }();
    return listing;
}

// Ownership by a shared_ptr is what lets throttled obtain weak_from_this. Without it the weak
// reference is empty and no progress is ever sent.
std::shared_ptr<MCPServer> MCPServer::make(FILE* input, FILE* output, FILE* errors, Offer offer) {
    return std::shared_ptr<MCPServer>(new MCPServer(input, output, errors, offer));
}

const json& MCPServer::offeredTools() const { return offer == Offer::readOnly ? readOnlyTools() : tools(); }

// An unknown name and a non-read-only tool in a read-only session both give false, so handle
// answers both with "Unknown tool".
bool MCPServer::offers(const std::string& toolName) const {
    const MCPTools::Tool* tool = MCPTools::find(toolName);
    return tool && (offer == Offer::allTools || tool->readOnly);
}

json MCPServer::failure(const json& id, int code, const std::string& message) {
    return {{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}};
}

// Serialising happens outside the lock. The lock covers write, newline and flush, so each message
// arrives as one whole line.
void MCPServer::writeLine(const json& message) {
    auto text = serialise(message);
    if (!text) return;
    std::lock_guard guard(outLock);
    std::fwrite(text->data(), 1, text->size(), output);
    std::fputc('\n', output);
    std::fflush(output);
}

void MCPServer::run() {
    LineReader reader(input, InputLimits::requestLineBytes());
    while (auto line = reader.next()) {
        if (line->tooLong) {
            // The id was never read, so the error carries a null id.
            writeLine(failure(nullptr, JSONRPC::invalidRequest, "Request too large"));
            continue;
        }
        std::string request = Text::trim(line->text);
        // Blank or whitespace-only lines get no reply.
        if (request.empty()) continue;
        if (auto reply = handle(request)) writeLine(*reply);
        // Asked to stop during the call: answered, and then stopped.
        if (sessionState.stopAsked) return;
    }
}

// Returns none when nothing should be written: when there is no string method, or when the id is
// absent, as in a notification such as notifications/initialized.
std::optional<json> MCPServer::handle(const std::string& line) {
    bool tooDeep = false;
    auto parsed = InputLimits::parse(line, requestDepthLimit, &tooDeep);
    // A line over the nesting cap is not decoded, so even its id is unknown.
    if (tooDeep) return failure(nullptr, JSONRPC::invalidRequest, "Request nested too deeply");
    // Malformed JSON and a top-level non-object, such as [1], both get a parse error with a null
    // id.
    if (!parsed || !parsed->is_object()) return failure(nullptr, JSONRPC::parseError, "Parse error");
    const json request = std::move(*parsed);

    auto method = request.find("method");
    if (method == request.end() || !method->is_string()) return std::nullopt;
    auto idMember = request.find("id");
    if (idMember == request.end()) return std::nullopt;
    // Any id is echoed unchanged: the client matches replies by it.
    const json id = *idMember;
    const json params = objectMember(request, "params");

    auto reply = [&](json result) { return json{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}}; };
    const std::string name = method->get<std::string>();

    if (name == "initialize") {
        std::string asked;
        if (auto version = params.find("protocolVersion"); version != params.end() && version->is_string())
            asked = version->get<std::string>();
        // Example: an asked "2025-03-26" is chosen as is; an asked "1999-01-01", or no version at
        // all, gives "2025-06-18".
        std::string chosen = supportedVersions[0];
        for (const char* version : supportedVersions)
            if (asked == version) chosen = version;
        return reply({{"protocolVersion", chosen},
                      {"capabilities", {{"tools", {{"listChanged", false}}}}},
                      {"serverInfo", {{"name", serverName}, {"title", serverTitle}, {"version", Ostrevane::version}}},
                      {"instructions", instructions}});
    }
    if (name == "ping") return reply(json::object());
    if (name == "tools/list") return reply({{"tools", offeredTools()}});
    // Any other method that carries an id is answered with methodNotFound.
    if (name != "tools/call") return failure(id, JSONRPC::methodNotFound, "Method not found: " + name);

    std::string toolName;
    if (auto found = params.find("name"); found != params.end() && found->is_string())
        toolName = found->get<std::string>();
    const json arguments = objectMember(params, "arguments");
    std::optional<json> progressToken;
    if (auto meta = params.find("_meta"); meta != params.end() && meta->is_object())
        // Any value, null included, is the client's to choose and comes back unchanged.
        if (auto token = meta->find("progressToken"); token != meta->end()) progressToken = *token;

    if (!offers(toolName)) return failure(id, JSONRPC::invalidParams, "Unknown tool: " + toolName);

    auto result = [&](const std::string& text, bool isError) {
        return reply({{"content", json::array({{{"type", "text"}, {"text", text}}})}, {"isError", isError}});
    };
    // A tool's std::exception becomes a normal JSON-RPC result with isError true and the exception
    // text. The client therefore sees a failed tool call, not a protocol error.
    try {
        return result(call(toolName, arguments, progressToken), false);
    } catch (const std::exception& error) {
        std::string text = error.what();
        // The log is read on a terminal: the text may carry a client's own
        // words (an unknown id), escapes and all.
        std::string logLine = "[ostrevane-mcp] tool " + DisplayText::forTerminal(toolName) +
                              " failed: " + DisplayText::forTerminal(text) + "\n";
        std::fputs(logLine.c_str(), errors);
        std::fflush(errors);
        return result(text, true);
    }
}

// Returns a null function when the client sent no progress token. The Throttle is shared by every
// copy of the returned callback. The first event is always sent, since last is still 0, and after
// that an event is sent only once ProgressPace::notification seconds have passed since the last
// one sent. Example: with a pace of p, events at t, t+p/2 and t+p send the first and the third.
template <class Progress>
std::function<void(const Progress&)> MCPServer::throttled(const std::optional<json>& token,
                                                          std::function<json(const Progress&)> params) {
    if (!token) return nullptr;
    struct Throttle {
        std::mutex lock;
        double last = 0;
    };
    auto throttle = std::make_shared<Throttle>();
    std::weak_ptr<MCPServer> server = weak_from_this();
    json tokenValue = *token;
    return [throttle, server, tokenValue, params](const Progress& progress) {
        {
            std::lock_guard guard(throttle->lock);
            double now = absoluteSeconds();
            // Checked before locking the server, so a dropped event costs only this comparison.
            if (throttle->last != 0 && now - throttle->last < ProgressPace::notification) return;
            throttle->last = now;
        }
        auto alive = server.lock();
        // If the server is gone, the callback does nothing instead of writing through a destroyed
        // object.
        if (!alive) return;
        json body = params(progress);
        // Set after params runs, so the client's token always wins over any member of the same
        // name.
        body["progressToken"] = tokenValue;
        alive->writeLine({{"jsonrpc", "2.0"}, {"method", "notifications/progress"}, {"params", body}});
    };
}

std::function<void(const ScanProgress&)> MCPServer::scanProgress(const std::optional<json>& token) {
    return throttled<ScanProgress>(token, [](const ScanProgress& progress) {
        // Reports progress as the running file count, with no total.
        return json{{"progress", progress.files},
                    {"message", L("已扫描 %@ 个文件,%@", progress.files, Fmt::bytes(progress.bytes))}};
    });
}

std::function<void(const BackupProgress&)> MCPServer::backupProgress(const std::optional<json>& token) {
    return throttled<BackupProgress>(token, [](const BackupProgress& progress) {
        // Reports progress in bytes against the byte total, while the message counts files.
        return json{{"progress", progress.bytesDone},
                    {"total", progress.bytesTotal},
                    {"message", L("已处理 %@/%@ 个文件", progress.filesDone, progress.filesTotal)}};
    });
}
