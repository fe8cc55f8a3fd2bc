// Who may hold a group, as the account database answers: the rule that
// decides which folders are the user's alone reads it for group write and
// for the groups an ACL names.
#include "TestAccounts.hpp"
#include "TestSupport.hpp"

using namespace testing_support;

// Who is in a group, as an account database whose sources are these tables
// answers: listed for it, holding it as their primary group, or given it by a
// source that only says which groups a user is in. A group the database
// doesn't know may have anyone in it. Where a source can't list everyone,
// only the user's own primary group, listing no one else, is theirs alone.
TEST(AccountsTest, AGroupsMembersAreThoseTheDatabaseListsAndThoseWhoseGroupItIs) {
    constexpr uid_t user = 1000;
    const std::string passwd =
        "alice:x:1000:1000:Alice:/home/alice:/bin/bash\n"
        "bob:x:1001:1001::/home/bob:/bin/sh\n"
        "carol:x:1002:1000::/home/carol:/bin/sh\n"
        "dave:x:1003:1003::/home/dave:/bin/sh\n"
        "erin:x:1004:1004::/home/erin:/bin/sh\n";
    const std::string group =
        "alice:x:1000:\n"
        "bob:x:1001:bob,alice\n"
        "dave:x:1003:dave\n"
        "solo:x:2000:alice\n"
        "staff:x:2001:alice,erin\n"
        "empty:x:2002:\n"
        "quiet:x:2003:\n";
    // A source that gives erin "quiet" only when asked for her groups.
    const std::map<std::string, std::vector<gid_t>> given{{"erin", {2003}}};
    const struct {
        const char* group;
        gid_t gid;
        bool otherMembers, privateGroup;  // when everyone can be listed
        bool otherMembersUnlisted;        // when not
    } cases[] = {
        {"the user's primary group, another account's primary one too", 1000, true, false, false},
        {"another's primary group that lists the user", 1001, true, false, true},
        {"another's primary group alone", 1003, true, false, true},
        {"a group that lists the user alone", 2000, false, false, true},
        {"a group that lists another user", 2001, true, false, true},
        {"a group with no members", 2002, false, false, true},
        {"a group one source gives another user", 2003, true, false, true},
        {"a group the database doesn't know", 3000, true, false, true},
    };
    const FolderTrust::AccountDatabase listing = tablesDatabase(passwd, group, given, true);
    const FolderTrust::AccountDatabase notListing = tablesDatabase(passwd, group, given, false);
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.group);
        EXPECT_EQ(FolderTrust::Accounts(listing).hasOtherMembers(entry.gid, user), entry.otherMembers);
        EXPECT_EQ(FolderTrust::Accounts(listing).isPrivateGroup(entry.gid, user), entry.privateGroup);
        EXPECT_EQ(FolderTrust::Accounts(notListing).hasOtherMembers(entry.gid, user), entry.otherMembersUnlisted);
        EXPECT_EQ(FolderTrust::Accounts(notListing).isPrivateGroup(entry.gid, user), !entry.otherMembersUnlisted);
    }
    for (bool listsAll : {true, false}) {
        SCOPED_TRACE(listsAll ? "everyone listed" : "not everyone listed");
        const auto alone = tablesDatabase("alice:x:1000:1000::/home/alice:/bin/sh\n",
                                          "alice:x:1000:alice\nbob:x:1001:\n", {}, listsAll);
        EXPECT_TRUE(FolderTrust::Accounts(alone).isPrivateGroup(1000, user)) << "the user's primary group, no one else";
        const auto listed = tablesDatabase("alice:x:1000:1000::/home/alice:/bin/sh\n", "alice:x:1000:alice,bob\n", {},
                                           listsAll);
        EXPECT_FALSE(FolderTrust::Accounts(listed).isPrivateGroup(1000, user)) << "another member listed";
        const auto unknown = tablesDatabase("alice:x:1000:1000::/home/alice:/bin/sh\n", "", {}, listsAll);
        EXPECT_EQ(FolderTrust::Accounts(unknown).isPrivateGroup(1000, user), listsAll)
            << "a primary group the database holds no record of";
    }
}

// Whether a database can list everyone who may hold a group, from the
// sources nsswitch.conf names and pam_group's rules.
TEST(AccountsTest, EveryoneCanBeListedOnlyWhenEverySourceListsAll) {
    const struct {
        const char* nsswitch;
        const char* groupRules;
        bool listsAll;
    } cases[] = {
        {"passwd: files systemd\ngroup: files [SUCCESS=merge] systemd\nhosts: files dns\n", "", true},
        {"passwd: compat\ngroup: compat\n", "# xsh; tty* ;%admin;Al0000-2400;plugdev\n", true},
        {"", "", true},
        {"passwd: files sss\ngroup: files sss\n", "", false},
        {"passwd: files\ngroup: files ldap # a directory\n", "", false},
        {"passwd: files\ngroup: files\ninitgroups: files sss\n", "", false},
        {"PASSWD: files winbind\n", "", false},
        {"passwd: compat\ngroup: compat\npasswd_compat: sss\n", "", false},
        {"passwd: files\ngroup: files\n", "*;*;*;Al0000-2400;audio\n", false},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.nsswitch);
        EXPECT_EQ(FolderTrust::listsEveryone(entry.nsswitch, entry.groupRules), entry.listsAll);
    }
}

// A listing of every account that stops on an error (a directory server
// gone mid-way) has left out whoever comes after: a group known to hold no
// one is then no longer taken as held by no one.
TEST(AccountsTest, AListingStoppedByAnErrorIsNoCompleteList) {
    const struct {
        const char* listing;
        int end;  // what the listing ends with after alice
        bool complete;
    } cases[] = {{"to its end", ENOENT, true}, {"stopped by an I/O error", EIO, false}, {"stopped", EAGAIN, false}};
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.listing);
        // mallory, whose primary group is "quiet", comes after the failure.
        FolderTrust::AccountDatabase database = tablesDatabase("alice:x:1000:1000::/home/alice:/bin/sh\n",
                                                               "alice:x:1000:\nquiet:x:2003:\n", {}, true);
        database.everyone = [&] {
            bool given = false;
            return FolderTrust::listedToTheEnd([&](std::optional<FolderTrust::Account>& account) {
                if (given) return entry.end;
                account = FolderTrust::Account{"alice", 1000, 1000};
                given = true;
                return 0;
            });
        };
        EXPECT_EQ(FolderTrust::Accounts(database).hasOtherMembers(2003, 1000), !entry.complete);
    }
}
