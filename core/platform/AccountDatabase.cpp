#include "platform/AccountDatabase.hpp"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <mutex>
#include <set>
#include <sstream>
#include <string_view>

#include "base/UniqueFd.hpp"
#include "platform/Platform.hpp"

namespace FolderTrust {

namespace {

/// The real database belongs to the real machine: a redirected system has
/// none, as it has no password entry (Platform::loginShell).
bool databaseIsTheMachines() { return Platform::systemPath("/etc/passwd") == "/etc/passwd"; }

/// Calls `lookup` with a buffer large enough for it; its result, ERANGE
/// having asked for a larger one.
template <class Lookup>
int withBuffer(Lookup lookup) {
    std::vector<char> buffer(4096);
    for (;;) {
        const int error = lookup(buffer);
        if (error != ERANGE || buffer.size() >= (size_t{1} << 24)) return error;
        buffer.resize(buffer.size() * 2);
    }
}

std::optional<Account> realAccount(uid_t user) {
    if (!databaseIsTheMachines()) return std::nullopt;
    passwd entry{}, *found = nullptr;
    std::optional<Account> account;
    withBuffer([&](std::vector<char>& buffer) {
        const int error = ::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found);
        // Copied while the buffer holds the name.
        if (error == 0 && found) account = Account{found->pw_name, found->pw_uid, found->pw_gid};
        return error;
    });
    return account;
}

std::optional<std::vector<std::string>> realListedMembers(gid_t group) {
    if (!databaseIsTheMachines()) return std::nullopt;
    struct group entry {};
    struct group* found = nullptr;
    std::vector<std::string> members;
    withBuffer([&](std::vector<char>& buffer) {
        const int error = ::getgrgid_r(group, &entry, buffer.data(), buffer.size(), &found);
        // Copied while the buffer holds them.
        if (error == 0 && found)
            for (char** member = found->gr_mem; member && *member; ++member) members.emplace_back(*member);
        return error;
    });
    if (!found) return std::nullopt;
    return members;
}

/// The text of a system file; empty when it does not exist, none when it
/// can't be read.
std::optional<std::string> systemFileText(const std::string& path) {
    UniqueFd fd(::open(Platform::systemPath(path).c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return errno == ENOENT ? std::optional<std::string>("") : std::nullopt;
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
        if (count == 0) return text;
        if (count > 0)
            text.append(buffer, static_cast<size_t>(count));
        else if (errno != EINTR)
            return std::nullopt;
    }
}

std::optional<std::vector<Account>> realEveryone() {
    if (!databaseIsTheMachines()) return std::nullopt;
    const auto nsswitch = systemFileText("/etc/nsswitch.conf");
    const auto groupRules = systemFileText("/etc/security/group.conf");
    if (!nsswitch || !groupRules || !listsEveryone(*nsswitch, *groupRules)) return std::nullopt;
    // One listing at a time: the C library keeps one position for them all.
    static std::mutex listing;
    std::lock_guard guard(listing);
    ::setpwent();
    auto accounts = listedToTheEnd([](std::optional<Account>& account) {
        passwd entry{}, *found = nullptr;
        return withBuffer([&](std::vector<char>& buffer) {
            const int result = ::getpwent_r(&entry, buffer.data(), buffer.size(), &found);
            // Copied while the buffer holds the name.
            if (result == 0 && found) account = Account{found->pw_name, found->pw_uid, found->pw_gid};
            return result;
        });
    });
    ::endpwent();
    return accounts;
}

std::vector<gid_t> realGroupsOf(const std::string& name, gid_t primary) {
    if (!databaseIsTheMachines()) return {primary};
    std::vector<gid_t> groups(64);
    for (int attempt = 0; attempt < 8; ++attempt) {
        int count = static_cast<int>(groups.size());
        const int found = ::getgrouplist(name.c_str(), primary, groups.data(), &count);
        if (found >= 0) {
            groups.resize(static_cast<size_t>(found));
            return groups;
        }
        groups.resize(std::max(static_cast<size_t>(count), groups.size() * 2));
    }
    return {primary};
}

/// The sources named on the lines of `database` in nsswitch.conf's text;
/// none when it has no line for it. Actions in brackets are left out.
std::optional<std::vector<std::string>> sourcesOf(const std::string& nsswitch, const std::string& database) {
    std::optional<std::vector<std::string>> sources;
    std::istringstream lines(nsswitch);
    for (std::string line; std::getline(lines, line);) {
        line = line.substr(0, line.find('#'));
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::istringstream name(line.substr(0, colon));
        std::string word;
        if (!(name >> word) || ::strcasecmp(word.c_str(), database.c_str()) != 0) continue;
        std::string rest;
        int depth = 0;
        for (char c : line.substr(colon + 1)) {
            depth += c == '[';
            if (depth == 0) rest.push_back(c);
            depth -= c == ']' && depth > 0;
        }
        if (!sources) sources.emplace();
        std::istringstream words(rest);
        for (std::string source; words >> source;) sources->push_back(source);
    }
    return sources;
}

/// The file a listing source keeps `table` ("passwd" or "group") in; none
/// for a source whose records are not read from a file of their own.
std::optional<std::string> tableFile(const std::string& source, const std::string& table) {
    if (source == "files" || source == "compat") return "/etc/" + table;
    if (source == "extrausers") return "/var/lib/extrausers/" + table;
    return std::nullopt;
}

std::optional<Listing> realListable() {
    const auto nsswitch = systemFileText("/etc/nsswitch.conf");
    if (!nsswitch) return std::nullopt;
    std::string texts[2];
    const std::string tables[2] = {"passwd", "group"};
    for (int index = 0; index < 2; ++index) {
        // A database the file doesn't name uses the local files.
        const auto sources = sourcesOf(*nsswitch, tables[index]).value_or(std::vector<std::string>{"files"});
        std::set<std::string> read;
        for (const auto& source : sources) {
            const auto file = tableFile(source, tables[index]);
            if (!file || !read.insert(*file).second) continue;
            const auto text = systemFileText(*file);
            if (!text) return std::nullopt;
            texts[index] += *text + "\n";
        }
    }
    Listing listing;
    addTables(texts[0], texts[1], listing);
    return listing;
}

/// The fields of a table's line, split at its colons (or a field's commas).
std::vector<std::string_view> fieldsOf(std::string_view line, char separator) {
    std::vector<std::string_view> fields;
    for (size_t start = 0;;) {
        const size_t end = line.find(separator, start);
        fields.push_back(line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return fields;
        start = end + 1;
    }
}

/// A user or group id written whole in decimal.
std::optional<uint32_t> idOf(std::string_view field) {
    uint32_t id = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), id);
    if (field.empty() || error != std::errc() || end != field.data() + field.size()) return std::nullopt;
    return id;
}

/// Calls `entry` with the fields of every line of `table` that may be an
/// entry: compat's "+" and "-" lines name entries of other sources.
template <class Entry>
void forEachEntry(std::string_view table, Entry entry) {
    for (const auto line : fieldsOf(table, '\n'))
        if (!line.empty() && line.front() != '+' && line.front() != '-' && line.front() != '#')
            entry(fieldsOf(line, ':'));
}

}  // namespace

void addTables(const std::string& passwd, const std::string& group, Listing& into) {
    forEachEntry(passwd, [&](const std::vector<std::string_view>& fields) {
        const auto uid = fields.size() >= 4 ? idOf(fields[2]) : std::nullopt;
        const auto gid = fields.size() >= 4 ? idOf(fields[3]) : std::nullopt;
        if (uid && gid) into.accounts.push_back({std::string(fields[0]), *uid, *gid});
    });
    forEachEntry(group, [&](const std::vector<std::string_view>& fields) {
        const auto gid = fields.size() >= 3 ? idOf(fields[2]) : std::nullopt;
        if (!gid) return;
        auto& members = into.members[*gid];
        if (fields.size() >= 4)
            for (const auto name : fieldsOf(fields[3], ','))
                if (!name.empty()) members.emplace_back(name);
    });
}

std::optional<std::vector<Account>> listedToTheEnd(const NextAccount& next) {
    std::vector<Account> accounts;
    for (;;) {
        std::optional<Account> account;
        const int error = next(account);
        // The end of the list is ENOENT; anything else left some accounts out.
        if (error == ENOENT) return accounts;
        if (error != 0 || !account) return std::nullopt;
        accounts.push_back(std::move(*account));
    }
}

AccountDatabase& AccountDatabase::active() {
    static AccountDatabase database{realAccount, realListedMembers, realEveryone, realListable, realGroupsOf};
    return database;
}

bool listsEveryone(const std::string& nsswitch, const std::string& groupRules) {
    static const std::vector<std::string> listing{"files", "compat", "db", "extrausers", "systemd"};
    // The compat lines name where compat's "+" and "-" entries are looked up.
    for (const char* database : {"passwd", "group", "initgroups", "passwd_compat", "group_compat"}) {
        // The C library's own choice for a database the file leaves out
        // (initgroups: the group database's sources) lists everyone.
        const auto sources = sourcesOf(nsswitch, database);
        if (!sources) continue;
        for (const auto& source : *sources)
            if (std::find(listing.begin(), listing.end(), source) == listing.end()) return false;
    }
    std::istringstream rules(groupRules);
    for (std::string line; std::getline(rules, line);) {
        line = line.substr(0, line.find('#'));
        if (line.find_first_not_of(" \t\r") != std::string::npos) return false;
    }
    return true;
}

Accounts::Accounts(const AccountDatabase& database) : database(database) {}

bool Accounts::hasOtherMembers(gid_t group, uid_t user) const {
    const std::optional<Account> own = database.account(user);
    const auto othersAmong = [&](const std::vector<std::string>& names) {
        return std::any_of(names.begin(), names.end(),
                           [&](const std::string& name) { return !own || name != own->name; });
    };
    const auto listed = database.listedMembers(group);
    if (listed && othersAmong(*listed)) return true;
    const auto everyone = database.everyone();
    if (!everyone) {
        // The sources that can list still answer for everyone they hold,
        // from their own files: a local account whose primary group is the
        // user's, beside a directory service, is another member.
        const auto listing = database.listable();
        if (!listing) return true;
        if (std::any_of(listing->accounts.begin(), listing->accounts.end(),
                        [&](const Account& account) { return account.group == group && account.uid != user; }))
            return true;
        if (const auto found = listing->members.find(group);
            found != listing->members.end() && othersAmong(found->second))
            return true;
        // Beyond them, someone no listing shows may hold any group. The
        // user's own primary group, known and listing no one else, is still
        // taken as theirs alone: the administrator gave it to the user, and
        // the umask 002 systems make every home folder writable by it. A
        // directory service that gives the same group to another user is
        // the one case this can't see.
        return !(own && listed && own->group == group);
    }
    bool known = listed.has_value();
    for (const auto& account : *everyone) {
        const bool holds = account.group == group || [&] {
            const auto groups = database.groupsOf(account.name, account.group);
            return std::find(groups.begin(), groups.end(), group) != groups.end();
        }();
        if (!holds) continue;
        if (account.uid != user) return true;
        known = true;
    }
    // A group no one holds and the database doesn't know may be anyone's.
    return !known && !(own && own->group == group);
}

bool Accounts::isPrivateGroup(gid_t group, uid_t user) const {
    const std::optional<Account> own = database.account(user);
    return own && own->group == group && !hasOtherMembers(group, user);
}

}  // namespace FolderTrust
