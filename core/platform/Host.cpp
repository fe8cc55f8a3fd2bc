/*
 * Works out the computer's name from PRETTY_HOSTNAME in machine-info, else the host name, else
 * "Mac", with "/" and ":" turned into "-". NameHold objects share one counted, mutex-guarded name.
 * The first hold reads it, the last one clears it, and computerName() returns that name while any
 * hold lives.
 */
#include "platform/Host.hpp"

#include <unistd.h>

#include <climits>
#include <mutex>
#include <sstream>

#include "base/Files.hpp"
#include "base/Text.hpp"
#include "platform/Platform.hpp"

namespace Host {

namespace {

/// Undoes the quoting of an env-style value: double quotes with backslash
/// escapes, single quotes taken literally, and backslashes outside quotes.
std::string unquoted(const std::string& value) {
    std::string result;
    char quote = 0;
    // Inside single quotes every character is literal, including a backslash. Elsewhere a
    // backslash takes the next character as it is. A trailing lone backslash is kept. For example
    // "a\"b" gives a"b, and 'x\y' gives x\y.
    for (size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        if (quote == '\'') {
            if (c == '\'')
                quote = 0;
            else
                result += c;
        } else if (c == '\\' && i + 1 < value.size()) {
            result += value[++i];
        } else if (quote == '"') {
            if (c == '"')
                quote = 0;
            else
                result += c;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else {
            result += c;
        }
    }
    return result;
}

std::optional<std::string> systemHostName() {
    char name[HOST_NAME_MAX + 1] = {};
    // Passing one byte less than the buffer keeps its last byte zero, so the name ends even when
    // it is cut short.
    if (::gethostname(name, sizeof name - 1) != 0) return std::nullopt;
    return std::string(name);
}

/// The name the living holds share, and how many there are.
struct Held {
    std::mutex lock;
    size_t holds = 0;
    std::optional<std::string> name;
};

Held& held() {
    static Held shared;
    return shared;
}

std::string currentName() {
    return computerName(Files::read(Platform::systemPath("/etc/machine-info")), systemHostName());
}

}  // namespace

NameHold::NameHold() {
    Held& shared = held();
    std::lock_guard guard(shared.lock);
    // Only the first of overlapping holds reads the name; the later ones share it.
    if (shared.holds++ == 0) shared.name = currentName();
}

NameHold::~NameHold() {
    Held& shared = held();
    std::lock_guard guard(shared.lock);
    // When the last hold goes, the name is dropped so the next call reads it afresh.
    if (--shared.holds == 0) shared.name.reset();
}

std::optional<std::string> prettyHostName(const std::string& machineInfo) {
    std::optional<std::string> found;
    std::stringstream lines(machineInfo);
    for (std::string line; std::getline(lines, line);) {
        std::string entry = Text::trim(line);
        if (!entry.starts_with("PRETTY_HOSTNAME=")) continue;
        // The last assignment wins, as when the file is sourced by a shell.
        found = Text::trim(unquoted(entry.substr(std::string("PRETTY_HOSTNAME=").size())));
    }
    // An empty PRETTY_HOSTNAME counts as absent, so the host name is used instead.
    if (found && found->empty()) return std::nullopt;
    return found;
}

std::string computerName(const std::optional<std::string>& machineInfo, const std::optional<std::string>& hostName) {
    std::string name;
    if (machineInfo)
        if (auto pretty = prettyHostName(*machineInfo)) name = *pretty;
    if (name.empty() && hostName) name = Text::trim(*hostName);
    if (name.empty()) name = "Mac";
    // For example, "Lab/2:a" becomes "Lab-2-a".
    for (char& c : name)
        if (c == '/' || c == ':') c = '-';
    return name;
}

std::string computerName() {
    Held& shared = held();
    std::lock_guard guard(shared.lock);
    // With no hold alive, the files and the host name are read again on every call.
    return shared.name ? *shared.name : currentName();
}

}  // namespace Host
