// Who holds a group, as the system's account database says: asked of the C
// library, so every source the machine names for users and groups answers
// (local files, a directory service, systemd's user records), never by
// reading the local files alone. The rule of FolderTrust reads it to know
// whether another user is in a group that may write to a folder of the way.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace FolderTrust {

/// One account of the database, as far as the rule reads it.
struct Account {
    std::string name;
    uid_t uid = 0;
    /// Its primary group.
    gid_t group = 0;
};

/// What a source of accounts keeps in its own files: its accounts, and the
/// names its group table lists as members of each group.
struct Listing {
    std::vector<Account> accounts;
    std::map<gid_t, std::vector<std::string>> members;
};

/// Adds the entries of a password table and a group table (the colon
/// separated form of /etc/passwd and /etc/group) to `into`. Lines that are
/// no entry, compat's "+" and "-" lines among them, are passed over.
void addTables(const std::string& passwd, const std::string& group, Listing& into);

/// One step of the C library's listing of every account (getpwent_r): 0
/// with the next account, ENOENT at the end of the list, or the error that
/// stopped the listing there.
using NextAccount = std::function<int(std::optional<Account>& account)>;
/// Every account a listing gives, to its end; none when it stopped early:
/// the accounts after the failure are unknown, not absent.
std::optional<std::vector<Account>> listedToTheEnd(const NextAccount& next);

/// The lookups the rule makes, replaceable so tests answer them (the real
/// ones ask the real machine, which a test never reads). On a redirected
/// system (OSTREVANE_SYSTEM_ROOT) the real ones know no one and can list no
/// one (`listable` reads the files under that root): the rule then trusts no
/// group.
struct AccountDatabase {
    /// The account of `user` (getpwuid_r); none when the database holds none.
    std::function<std::optional<Account>(uid_t user)> account;
    /// The names listed as members of `group` (getgrgid_r); none when the
    /// database holds no such group or can't say.
    std::function<std::optional<std::vector<std::string>>(gid_t group)> listedMembers;
    /// Every account (getpwent_r); none when the database can't list them
    /// all: a source that doesn't enumerate is configured (see
    /// `listsEveryone`), or the listing failed part way.
    std::function<std::optional<std::vector<Account>>()> everyone;
    /// What the sources that list all their entries hold, read from their
    /// own files under the system root (the local passwd and group files
    /// for files and compat, /var/lib/extrausers for extrausers; db's and
    /// systemd's records are not read), never by asking the database to
    /// list: where `everyone` gives none, these accounts still count. None
    /// when one of those files can't be read.
    std::function<std::optional<Listing>()> listable;
    /// Every group the account `name` holds, `primary` among them
    /// (getgrouplist: each source's answer, including those that only say
    /// which groups a user is in).
    std::function<std::vector<gid_t>(const std::string& name, gid_t primary)> groupsOf;

    static AccountDatabase& active();
};

/// Whether the database can list everyone who may hold a group, given the
/// text of nsswitch.conf and of pam_group's group.conf: the passwd, group
/// and initgroups databases (and compat's own lines) each name only sources
/// that list all their entries (local files, compat, nss_db, extrausers,
/// systemd's records; a database the file doesn't name uses the local
/// files), and pam_group has no rules (it gives sessions groups no database
/// records).
bool listsEveryone(const std::string& nsswitch, const std::string& groupRules);

/// Membership of groups as the database answers it, for the rule.
class Accounts {
public:
    explicit Accounts(const AccountDatabase& database);
    /// Whether anyone but `user` may hold `group`. Where everyone can be
    /// listed: another account has it as its primary group or among its
    /// groups, another name is listed for it, or the database knows no such
    /// group and no one holds it. Where not: another account the listable
    /// sources hold has it as its primary group, or their group files list
    /// another name for it; beyond them, any group but the user's own
    /// primary group that lists no one else.
    bool hasOtherMembers(gid_t group, uid_t user) const;
    /// Whether `group` is the user's private group: their primary group,
    /// known to the database, with no other member found.
    bool isPrivateGroup(gid_t group, uid_t user) const;

private:
    const AccountDatabase& database;
};

}  // namespace FolderTrust
