/*
 * Wraps the rclone command line for copying and verifying backups. It locates the program through
 * a replaceable hook, builds the argument lists for copy, check and lsjson, and converts local
 * names into the form rclone lists them so source folders can be compared with a target listing.
 * check() asks for the target's features to choose between cryptcheck, hash and download
 * comparisons, falls back to download when hashes are missed, and then confirms that every source
 * folder appears on the target. The remaining functions pick rclone's JSON log lines apart into
 * stats, errors and copied files, and read the remote list from the config rclone would use.
 */
#include "config/Rclone.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "base/InputLimits.hpp"
#include "platform/Platform.hpp"

// The process environment, which environmentWith copies to build a child's environment.
extern char** environ;

namespace Rclone {

namespace {
// Any error while checking counts as absent.
bool isPresent(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

/// The Finder's two bookkeeping files, which "check" passes over.
constexpr const char* checkPassesOver[] = {".DS_Store", ".localized"};

/// The folders below `source`, relative to it as rclone lists them, but those
/// "check" passes over and what they hold; links are not followed. None when one can't be read.
std::optional<std::set<std::string>> sourceFolders(const std::string& source) {
    std::set<std::string> folders;
    std::error_code error;
    // The iterator does not follow directory links by default, and symlink_status keeps a link to
    // a folder from counting as a folder. The first iteration error ends the walk and turns the
    // whole result into none.
    std::filesystem::recursive_directory_iterator walk(source, error), end;
    for (; !error && walk != end; walk.increment(error)) {
        std::error_code entryError;
        // An entry whose status can't be read has no directory type, so it is skipped rather than
        // failing the walk.
        if (walk->symlink_status(entryError).type() != std::filesystem::file_type::directory) continue;
        const std::string name = walk->path().filename().string();
        if (std::find(std::begin(checkPassesOver), std::end(checkPassesOver), name) != std::end(checkPassesOver)) {
            // The skipped folder's contents are not walked either.
            walk.disable_recursion_pending();
            continue;
        }
        // Stored relative to the source and converted with listedPath, so it compares directly
        // with lsjson's Path values.
        folders.insert(listedPath(walk->path().lexically_relative(source).string()));
    }
    if (error) return std::nullopt;
    return folders;
}

/// Our environment with `name` set to `value`.
std::vector<std::string> environmentWith(const std::string& name, const std::string& value) {
    std::vector<std::string> entries;
    const std::string prefix = name + "=";
    // Every existing entry for the name is dropped before the new one is appended, so the child
    // sees exactly one value.
    for (char** entry = environ; entry && *entry; ++entry)
        if (!std::string_view(*entry).starts_with(prefix)) entries.emplace_back(*entry);
    entries.push_back(prefix + value);
    return entries;
}
}  // namespace

Hooks& Hooks::active() {
    // Built once; the default looks rclone up on the search path each time locate is called.
    static Hooks current{[] { return Shell::which("rclone"); }};
    return current;
}

std::optional<std::string> executable() { return Hooks::active().locate(); }

// Plain concatenation: "gdrive:" and "Backups/a" give "gdrive:Backups/a".
std::string remotePath(const std::string& remote, const std::string& relative) { return remote + relative; }

// Puts a backslash before each filter metacharacter, so "a[1].txt" becomes "a\[1\].txt" and
// matches only that name.
std::string literalPattern(const std::string& name) {
    std::string pattern;
    for (char character : name) {
        if (std::string_view("\\*?[]{}").find(character) != std::string_view::npos) pattern.push_back('\\');
        pattern.push_back(character);
    }
    return pattern;
}

namespace {
/// The character at `at` in `text` and its length, as rclone reads UTF-8:
/// a byte that starts no valid sequence is one invalid character (-1).
std::pair<int32_t, size_t> characterAt(std::string_view text, size_t at) {
    // Bytes past the end read as 0, which no continuation range accepts, so a truncated sequence
    // comes out invalid.
    const auto byte = [&](size_t index) { return index < text.size() ? static_cast<uint8_t>(text[index]) : 0; };
    const uint8_t first = byte(at);
    if (first < 0x80) return {first, 1};
    const auto continues = [&](size_t index, uint8_t low = 0x80, uint8_t high = 0xBF) {
        return byte(index) >= low && byte(index) <= high;
    };
    if (first >= 0xC2 && first <= 0xDF && continues(at + 1)) return {(first & 0x1F) << 6 | (byte(at + 1) & 0x3F), 2};
    if (first >= 0xE0 && first <= 0xEF) {
        // The narrower second-byte ranges after E0, ED, F0 and F4 reject overlong forms,
        // surrogates and values above U+10FFFF, as UTF-8 requires.
        const uint8_t low = first == 0xE0 ? 0xA0 : 0x80, high = first == 0xED ? 0x9F : 0xBF;
        if (continues(at + 1, low, high) && continues(at + 2))
            return {(first & 0x0F) << 12 | (byte(at + 1) & 0x3F) << 6 | (byte(at + 2) & 0x3F), 3};
    }
    if (first >= 0xF0 && first <= 0xF4) {
        const uint8_t low = first == 0xF0 ? 0x90 : 0x80, high = first == 0xF4 ? 0x8F : 0xBF;
        if (continues(at + 1, low, high) && continues(at + 2) && continues(at + 3))
            return {
                (first & 0x07) << 18 | (byte(at + 1) & 0x3F) << 12 | (byte(at + 2) & 0x3F) << 6 | (byte(at + 3) & 0x3F),
                4};
    }
    // Any other lead byte, including a lone continuation byte, is taken as one invalid byte.
    return {-1, 1};
}

// The calls below pass only values from 0x201B to 0xFFFD, so the three-byte branch is the one they
// use.
void appendUTF8(std::string& text, int32_t character) {
    if (character < 0x800) {
        text += static_cast<char>(0xC0 | character >> 6);
    } else {
        text += static_cast<char>(0xE0 | character >> 12);
        text += static_cast<char>(0x80 | (character >> 6 & 0x3F));
    }
    text += static_cast<char>(0x80 | (character & 0x3F));
}
}  // namespace

std::string listedName(std::string_view name) {
    constexpr int32_t symbols = 0x2400, quote = 0x201B, replacement = 0xFFFD;
    std::string listed;
    for (size_t at = 0; at < name.size();) {
        const auto [character, length] = characterAt(name, at);
        // Covers 0x2401 through 0x2421 except 0x2420, which is the range the substitutions below
        // produce. A literal character in that range, or the quote character itself, gets a quote
        // prefix so it stays distinct from a substituted control byte.
        const bool symbol = character > symbols && character <= symbols + 0x21 && character != symbols + 0x20;
        if (character > 0 && character < 0x20) {
            // A control byte is shifted up by 0x2400, so 0x01 becomes 0x2401. 0x7F becomes 0x2421,
            // and an invalid byte becomes 0xFFFD.
            appendUTF8(listed, symbols + character);
        } else if (character == 0x7F) {
            appendUTF8(listed, symbols + 0x21);
        } else if (character < 0) {
            appendUTF8(listed, replacement);
        } else {
            // A literal symbol would read back as the character it stands for.
            if (character == quote || symbol) appendUTF8(listed, quote);
            // Valid characters are copied as their original bytes.
            listed.append(name.substr(at, length));
        }
        at += length;
    }
    return listed;
}

// Converts each slash-separated piece on its own and keeps the slashes; an empty input gives an
// empty string.
std::string listedPath(std::string_view relative) {
    std::string listed;
    for (size_t start = 0; start <= relative.size();) {
        const size_t end = std::min(relative.find('/', start), relative.size());
        listed += listedName(relative.substr(start, end - start));
        if (end < relative.size()) listed += '/';
        start = end + 1;
    }
    return listed;
}

std::vector<std::string> copyArguments(const std::string& source, const std::string& target,
                                       const std::vector<std::string>& excludes, bool dryRun) {
    // Empty folders go too: an offload trashes the source only once every folder arrived.
    // Each file copied is logged at level INFO, the moment it is at the target.
    std::vector<std::string> arguments = {
        "copy", source,    target, "--create-empty-src-dirs", "--use-json-log", "--log-level",
        "INFO", "--stats", "1s",   "--stats-log-level",       "NOTICE"};
    for (const auto& name : excludes) {
        // The name alone matches files; name/** matches a folder's contents
        // (a filter pattern, not a path).
        const std::string pattern = literalPattern(name);
        arguments.insert(arguments.end(), {"--exclude", pattern, "--exclude", pattern + "/**"});
    }
    if (dryRun) arguments.push_back("--dry-run");
    return arguments;
}

std::vector<std::string> checkArguments(const std::string& source, const std::string& target, Comparison comparison,
                                        bool sourceIsFolder) {
    // Crypt remotes use cryptcheck. Download and hash comparisons both use check, and download
    // also adds --download.
    std::vector<std::string> arguments = {comparison == Comparison::crypt ? "cryptcheck" : "check", source, target,
                                          "--one-way"};
    if (comparison == Comparison::download) arguments.push_back("--download");
    // The Finder files are excluded only for a folder source, matching what sourceFolders leaves
    // out.
    if (sourceIsFolder)
        for (const char* name : checkPassesOver) arguments.insert(arguments.end(), {"--exclude", name});
    return arguments;
}

// Unparsable or non-object features mean download. A description starting with "Encrypted drive"
// means crypt and is checked before hashes. A non-empty Hashes array means hash.
Comparison comparisonFor(const std::string& features) {
    auto document = InputLimits::parse(features, 16);
    if (!document || !document->is_object()) return Comparison::download;
    // A crypt remote keeps no hash of its own, and names itself so.
    const auto described = document->find("String");
    if (described != document->end() && described->is_string() &&
        described->get<std::string>().starts_with("Encrypted drive"))
        return Comparison::crypt;
    const auto hashes = document->find("Hashes");
    if (hashes != document->end() && hashes->is_array() && !hashes->empty()) return Comparison::hash;
    return Comparison::download;
}

// Any one of these phrases in stderr means a hash or crypt comparison could not compare, so
// check() reruns with download.
bool hashesMissed(const std::string& log) {
    for (const char* words : {"No common hash", "hashes could not be checked", "not support any hash"})
        if (log.find(words) != std::string::npos) return true;
    return false;
}

// Returns false when rclone is missing, and a failed features query picks download. Stderr from
// the first run is inspected only when a hash or crypt comparison was tried. The final exit status
// decides, and a folder source must also pass foldersArrived.
bool check(const std::string& source, const std::string& target) {
    auto program = executable();
    if (!program) return false;
    std::error_code error;
    const bool sourceIsFolder = std::filesystem::is_directory(source, error);
    Shell::Output features = Shell::run(*program, {"backend", "features", target}, checkTimeout);
    Comparison comparison = features.status == 0 ? comparisonFor(features.stdoutText) : Comparison::download;
    Shell::Output checked = Shell::run(*program, checkArguments(source, target, comparison, sourceIsFolder),
                                       checkTimeout);
    if (comparison != Comparison::download && hashesMissed(checked.stderrText))
        checked = Shell::run(*program, checkArguments(source, target, Comparison::download, sourceIsFolder),
                             checkTimeout);
    if (checked.status != 0) return false;
    return !sourceIsFolder || foldersArrived(source, target);
}

std::vector<std::string> folderListingArguments(const std::string& target) {
    return {"lsjson", "--dirs-only", "--recursive", target};
}

std::optional<std::set<std::string>> parseListing(const std::string& output) {
    // A listing is one flat array of entries: anything deeper is no listing.
    auto parsed = InputLimits::parse(output, 3);
    if (!parsed || !parsed->is_array()) return std::nullopt;
    std::set<std::string> paths;
    for (const auto& entry : *parsed) {
        // Entries that aren't objects or lack a string Path are skipped rather than treated as
        // errors.
        auto path = entry.is_object() ? entry.find("Path") : entry.end();
        if (path != entry.end() && path->is_string()) paths.insert(path->get<std::string>());
    }
    return paths;
}

// A source without subfolders passes without running rclone. Otherwise the target listing must
// contain every source folder, which std::includes can test because both sets are sorted.
bool foldersArrived(const std::string& source, const std::string& target) {
    auto folders = sourceFolders(source);
    if (!folders) return false;
    if (folders->empty()) return true;
    auto program = executable();
    if (!program) return false;
    Shell::Output output = Shell::run(*program, folderListingArguments(target), checkTimeout);
    auto listed = output.status == 0 ? parseListing(output.stdoutText) : std::nullopt;
    if (!listed) return false;
    return std::includes(listed->begin(), listed->end(), folders->begin(), folders->end());
}

// Returns none when rclone would find its config on its own, that is, when RCLONE_CONFIG is set or
// the config folder exists. Otherwise it names the first rclone.conf found beside the resolved
// executable or in home, or else the path inside the config folder; listRemotes passes the result
// as RCLONE_CONFIG.
std::optional<std::string> listingConfigFile(const std::string& program) {
    if (auto named = Platform::environment("RCLONE_CONFIG"); named && !named->empty()) return std::nullopt;
    const std::string home = Platform::realHome();
    std::filesystem::path folder;
    if (auto xdg = Platform::environment("XDG_CONFIG_HOME"); xdg && !xdg->empty())
        folder = std::filesystem::path(*xdg) / "rclone";
    else
        folder = std::filesystem::path(home) / ".config" / "rclone";
    if (isPresent(folder)) return std::nullopt;
    // rclone looks beside its own file, wherever a link to it stands.
    std::error_code error;
    std::filesystem::path itself = std::filesystem::canonical(program, error);
    if (error) itself = program;
    for (const auto& candidate : {itself.parent_path() / "rclone.conf", std::filesystem::path(home) / ".rclone.conf"})
        if (isPresent(candidate)) return candidate.string();
    return (folder / "rclone.conf").string();
}

// No program, or a non-zero exit status, gives no remotes.
std::vector<std::string> listRemotes() {
    auto program = executable();
    if (!program) return {};
    auto file = listingConfigFile(*program);
    Shell::Output output = file ? Shell::runWithEnvironment(*program, {"listremotes"}, listRemotesTimeout,
                                                            environmentWith("RCLONE_CONFIG", *file))
                                : Shell::run(*program, {"listremotes"}, listRemotesTimeout);
    if (output.status != 0) return {};
    return parseRemotes(output.stdoutText);
}

std::vector<std::string> parseRemotes(const std::string& output) {
    std::vector<std::string> remotes;
    std::stringstream lines(output);
    for (std::string line; std::getline(lines, line, '\n');) {
        std::string trimmed = HorizontalSpace::trim(line);
        // Keeps trimmed lines that end in a colon and have at least one character before it, so
        // "gdrive:" is kept but a bare ":" is not.
        if (trimmed.size() >= 2 && trimmed.back() == ':') remotes.push_back(trimmed);
    }
    return remotes;
}

// Each key present as a number overwrites its field, with floats truncated toward zero. Absent
// keys keep their previous value, except totalBytes, which is reset to 0 first.
void Stats::absorb(const json& stats) {
    auto take = [&](const char* key, int64_t& field) {
        auto found = stats.find(key);
        if (found == stats.end() || !found->is_number()) return;
        field = found->is_number_float() ? static_cast<int64_t>(found->get<double>()) : found->get<int64_t>();
    };
    take("transfers", transfers);
    take("totalTransfers", totalTransfers);
    take("checks", checks);
    take("errors", errors);
    take("bytes", bytes);
    totalBytes = 0;
    take("totalBytes", totalBytes);
}

std::optional<json> parseLogLine(std::string_view line) {
    // Parses without exceptions: malformed JSON comes back discarded and, like a non-object, gives
    // none.
    json parsed = json::parse(line.begin(), line.end(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
    return parsed;
}

// The returned pointer points into logLine and is valid only as long as logLine lives.
const json* statsObject(const json& logLine) {
    auto found = logLine.find("stats");
    if (found == logLine.end() || !found->is_object()) return nullptr;
    return &*found;
}

// Only lines whose level is exactly "error" and that carry a string msg yield a message.
std::optional<std::string> errorMessage(const json& logLine) {
    auto level = logLine.find("level");
    if (level == logLine.end() || !level->is_string() || level->get<std::string>() != "error") return std::nullopt;
    auto message = logLine.find("msg");
    if (message == logLine.end() || !message->is_string()) return std::nullopt;
    return message->get<std::string>();
}

std::optional<Copied> copiedFile(const json& logLine) {
    const auto text = [&](const char* key) -> std::string {
        const auto found = logLine.find(key);
        return found != logLine.end() && found->is_string() ? found->get<std::string>() : std::string();
    };
    // Also "Multi-thread Copied (new)", and "Copied (new) to: <name>" for a copy renamed on the way.
    const std::string message = text("msg");
    const bool copied = message.starts_with("Copied (") || message.starts_with("Multi-thread Copied (");
    Copied file{text("object"), std::nullopt};
    // Requires info level, a copy message and a non-empty object. The size is added only when it
    // is an integer.
    if (text("level") != "info" || !copied || file.path.empty()) return std::nullopt;
    const auto size = logLine.find("size");
    if (size != logLine.end() && size->is_number_integer()) file.size = size->get<int64_t>();
    return file;
}

}  // namespace Rclone

namespace HorizontalSpace {

std::string trim(std::string_view text) {
    // Byte offsets of the first and past the last character that is not a
    // blank; u_isblank is exactly tab plus the space separators.
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t length = static_cast<int32_t>(text.size());
    int32_t start = -1, end = 0;
    for (int32_t offset = 0; offset < length;) {
        int32_t characterStart = offset;
        UChar32 character;
        // U8_NEXT yields a negative character for an ill-formed sequence, and such bytes are kept
        // as content rather than trimmed.
        U8_NEXT(bytes, offset, length, character);
        if (character >= 0 && u_isblank(character)) continue;
        if (start < 0) start = characterStart;
        end = offset;
    }
    // Empty input, or input of nothing but blanks, leaves start at -1 and gives an empty string;
    // "\t a b  " gives "a b".
    if (start < 0) return "";
    return std::string(text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)));
}

}  // namespace HorizontalSpace
