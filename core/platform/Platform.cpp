/*
 * Answers platform questions from the process environment and the password database: the home and
 * data folders, the preferred languages, the login shell, and where the machine's own files are
 * read. systemPath puts OSTREVANE_SYSTEM_ROOT in front of a system path when that variable is set.
 * Once refuseTheRealMachine has been called, it aborts when the variable is not set. passwordEntry
 * goes through systemPath, so a redirected root has no password entry. Hooks::active keeps one
 * process-wide pair of deciders, for home and language, and each keeps its value after the first
 * call.
 */
#include "platform/Platform.hpp"

#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>

#include "base/Paths.hpp"
#include "platform/HomeFolder.hpp"
#include "platform/Language.hpp"

namespace Platform {

namespace {
/// `decide` on the first call, under a lock of its own; the same value after.
template <class Value>
std::function<Value()> decidedOnFirstUse(Value (*decide)()) {
    struct Kept {
        std::mutex lock;
        std::optional<Value> value;
    };
    // Shared by every copy of the returned function, so all copies see one decided value.
    auto kept = std::make_shared<Kept>();
    return [kept, decide] {
        std::lock_guard guard(kept->lock);
        // decide runs while the lock is held, so callers racing on the first use wait and it runs
        // once; if it throws, nothing is kept and the next call decides again.
        if (!kept->value) kept->value = decide();
        return *kept->value;
    };
}
}  // namespace

Hooks Hooks::decidedOnce() {
    return Hooks{decidedOnFirstUse(Paths::detail::decideHome), decidedOnFirstUse(Langs::detail::decideLanguage)};
}

Hooks& Hooks::active() {
    // A function-local static is built once, thread-safely; it is returned by reference so its
    // hooks can be replaced.
    static Hooks hooks = decidedOnce();
    return hooks;
}

std::optional<std::string> environment(const char* name) {
    // A variable that is set but empty gives an empty string, not none.
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

namespace {
std::atomic<bool> realMachineRefused{false};

std::optional<std::string> systemRoot() {
    auto root = environment("OSTREVANE_SYSTEM_ROOT");
    // An empty root counts as unset, so it never turns system paths into relative ones.
    if (!root || root->empty()) return std::nullopt;
    return root;
}

/// The user's entry of the password database; a redirected system has none.
const passwd* passwordEntry() {
    // With a redirected root the password database is not consulted; without one, after
    // refuseTheRealMachine, this call aborts.
    if (systemPath("/etc/passwd") != "/etc/passwd") return nullptr;
    return getpwuid(getuid());
}
}  // namespace

std::string systemPath(const std::string& path) {
    // With root "/tmp/m", "/etc/fstab" becomes "/tmp/m/etc/fstab" and "/" becomes "/tmp/m", with
    // no trailing slash.
    if (auto root = systemRoot()) return path == "/" ? *root : *root + path;
    if (realMachineRefused) {
        std::fprintf(stderr,
                     "ostrevane: %s of the real machine was read inside a test binary, without "
                     "OSTREVANE_SYSTEM_ROOT. Tests run sealed (tests/support/main/TestMain.cpp): keep that variable, "
                     "and hook the reader on purpose instead (ScopedMountTable, ScopedHooks<Mounts::Hooks>, "
                     "ScopedHooks<Destinations::Hooks>).\n",
                     path.c_str());
        std::abort();
    }
    return path;
}

bool systemIsRedirected() { return systemRoot().has_value(); }

void refuseTheRealMachine() { realMachineRefused = true; }

std::string realHome() {
    if (auto home = environment("HOME"); home && !home->empty()) return *home;
    if (const passwd* entry = passwordEntry(); entry && entry->pw_dir) return entry->pw_dir;
    return systemPath("/");
}

std::optional<std::string> xdgFolder(const char* variable) {
    auto value = environment(variable);
    if (!value || !value->starts_with('/')) return std::nullopt;
    return Paths::standardize(*value);
}

std::string realDataHome() {
    if (auto data = xdgFolder("XDG_DATA_HOME")) return *data;
    return Paths::joined(realHome(), ".local/share");
}

static std::optional<std::string> normalisedLocale(std::string value) {
    // "zh_CN.UTF-8" is cut to "zh_CN" and becomes "zh-CN"; "C.UTF-8" is cut to "C" and dropped.
    auto cut = value.find_first_of(".@");
    if (cut != std::string::npos) value.resize(cut);
    if (value.empty() || value == "C" || value == "POSIX") return std::nullopt;
    for (char& c : value)
        if (c == '_') c = '-';
    return value;
}

std::vector<std::string> preferredLanguages() {
    std::vector<std::string> result;
    if (auto list = environment("LANGUAGE"); list && !list->empty()) {
        size_t start = 0;
        // The bound is <= so an empty entry after a final colon is visited and then dropped. For
        // "fr:de", start runs 0, 3, then 6, which ends the loop.
        while (start <= list->size()) {
            size_t end = list->find(':', start);
            if (end == std::string::npos) end = list->size();
            if (auto entry = normalisedLocale(list->substr(start, end - start))) result.push_back(*entry);
            start = end + 1;
        }
    }
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        auto value = environment(name);
        if (!value || value->empty()) continue;
        if (auto entry = normalisedLocale(*value)) result.push_back(*entry);
        // Only the first non-empty variable counts, even when it normalises to nothing, as "C"
        // does.
        break;
    }
    return result;
}

std::optional<std::string> loginShell() {
    if (const passwd* entry = passwordEntry(); entry && entry->pw_shell && *entry->pw_shell)
        return std::string(entry->pw_shell);
    return std::nullopt;
}

}  // namespace Platform
