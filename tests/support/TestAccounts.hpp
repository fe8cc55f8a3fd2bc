// An account database for tests, answering from the text of a password and
// a group table: the rule asks the real one, which a test never reads.
#pragma once

#include <algorithm>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/AccountDatabase.hpp"

namespace testing_support {

/// The fields of each line of a colon-separated table (passwd, group).
inline std::vector<std::vector<std::string>> tableRows(const std::string& table) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(table);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream text(line);
        for (std::string field; std::getline(text, field, ':');) fields.push_back(field);
        if (line.ends_with(':')) fields.emplace_back();
        rows.push_back(std::move(fields));
    }
    return rows;
}

/// An account database whose sources are the tables `passwd` and `group`,
/// plus `given`: groups a source gives a user only when asked for their
/// groups. `listsAll` false stands for a source that can't list everyone.
inline FolderTrust::AccountDatabase tablesDatabase(const std::string& passwd, const std::string& group,
                                                   std::map<std::string, std::vector<gid_t>> given, bool listsAll) {
    std::vector<FolderTrust::Account> accounts;
    for (const auto& row : tableRows(passwd))
        accounts.push_back({row[0], static_cast<uid_t>(std::stoul(row[2])), static_cast<gid_t>(std::stoul(row[3]))});
    std::map<gid_t, std::vector<std::string>> members;
    for (const auto& row : tableRows(group)) {
        auto& listed = members[static_cast<gid_t>(std::stoul(row[2]))];
        std::istringstream names(row[3]);
        for (std::string name; std::getline(names, name, ',');) listed.push_back(name);
    }
    FolderTrust::AccountDatabase database;
    database.account = [accounts](uid_t user) -> std::optional<FolderTrust::Account> {
        for (const auto& account : accounts)
            if (account.uid == user) return account;
        return std::nullopt;
    };
    database.listedMembers = [members](gid_t gid) -> std::optional<std::vector<std::string>> {
        const auto found = members.find(gid);
        if (found == members.end()) return std::nullopt;
        return found->second;
    };
    database.everyone = [accounts, listsAll]() -> std::optional<std::vector<FolderTrust::Account>> {
        if (!listsAll) return std::nullopt;
        return accounts;
    };
    database.groupsOf = [members, given](const std::string& name, gid_t primary) {
        std::vector<gid_t> groups{primary};
        for (const auto& [gid, listed] : members)
            if (std::find(listed.begin(), listed.end(), name) != listed.end()) groups.push_back(gid);
        if (const auto found = given.find(name); found != given.end())
            groups.insert(groups.end(), found->second.begin(), found->second.end());
        return groups;
    };
    return database;
}

}  // namespace testing_support
