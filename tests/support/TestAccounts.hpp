// An account database for tests, answering from the text of a password and
// a group table: the rule asks the real one, which a test never reads.
#pragma once

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/AccountDatabase.hpp"

namespace testing_support {

/// An account database whose sources are the tables `passwd` and `group`,
/// plus `given`: groups a source gives a user only when asked for their
/// groups. `listsAll` false stands for sources that can't list everyone;
/// the sources that can then hold only `listable` (their own files).
inline FolderTrust::AccountDatabase tablesDatabase(const std::string& passwd, const std::string& group,
                                                   std::map<std::string, std::vector<gid_t>> given, bool listsAll,
                                                   FolderTrust::Listing listable = {}) {
    FolderTrust::Listing tables;
    FolderTrust::addTables(passwd, group, tables);
    FolderTrust::AccountDatabase database;
    database.account = [accounts = tables.accounts](uid_t user) -> std::optional<FolderTrust::Account> {
        for (const auto& account : accounts)
            if (account.uid == user) return account;
        return std::nullopt;
    };
    database.listedMembers = [members = tables.members](gid_t gid) -> std::optional<std::vector<std::string>> {
        const auto found = members.find(gid);
        if (found == members.end()) return std::nullopt;
        return found->second;
    };
    database.everyone = [accounts = tables.accounts, listsAll]() -> std::optional<std::vector<FolderTrust::Account>> {
        if (!listsAll) return std::nullopt;
        return accounts;
    };
    database.listable = [listable] { return std::optional<FolderTrust::Listing>(listable); };
    database.groupsOf = [members = tables.members, given](const std::string& name, gid_t primary) {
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
