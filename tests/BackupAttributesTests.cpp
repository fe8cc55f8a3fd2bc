// What a copy carries besides the bytes: the mode of files and folders, POSIX
// ACLs and the user's extended attributes; where the destination can't hold
// them, the run and the offload say so, and an offload's check holds a copy
// to what should have arrived.
#include <fcntl.h>
#include <linux/posix_acl.h>
#include <linux/posix_acl_xattr.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>

#include "TestDestinations.hpp"
#include "TestSupport.hpp"
#include "backup/Attributes.hpp"
#include "backup/Backup.hpp"

using namespace testing_support;

namespace {

constexpr uint32_t otherUser = 65534;
const std::string accessAcl = "system.posix_acl_access";
const std::string defaultAcl = "system.posix_acl_default";

struct AclEntry {
    uint16_t tag, perm;
    uint32_t id = static_cast<uint32_t>(ACL_UNDEFINED_ID);
};

/// The ACL of `entries` as the kernel keeps it.
std::string aclOf(const std::vector<AclEntry>& entries) {
    std::string bytes;
    const auto put = [&](uint32_t value, int size) {
        for (int shift = 0; shift < size * 8; shift += 8) bytes.push_back(static_cast<char>(value >> shift & 0xff));
    };
    put(POSIX_ACL_XATTR_VERSION, 4);
    for (const AclEntry& entry : entries) put(entry.tag, 2), put(entry.perm, 2), put(entry.id, 4);
    return bytes;
}

/// The owner's rw-, the group's r--, others' nothing, and `other` user with
/// rw- under a mask of rw-.
std::string aclLettingIn(uint32_t other) {
    return aclOf({{ACL_USER_OBJ, 6}, {ACL_USER, 6, other}, {ACL_GROUP_OBJ, 4}, {ACL_MASK, 6}, {ACL_OTHER, 0}});
}

bool setAttribute(const fs::path& path, const std::string& name, const std::string& value) {
    return ::lsetxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) == 0;
}

/// The value, or "(none)".
std::string attributeOf(const fs::path& path, const std::string& name) {
    std::string value(4096, '\0');
    const ssize_t size = ::lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
    if (size < 0) return "(none)";
    value.resize(static_cast<size_t>(size));
    return value;
}

mode_t modeOf(const fs::path& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 07777;
}

class BackupAttributesTest : public HomeTest {
protected:
    fs::path source = home.path("Papers");
    fs::path drive = home.scratch() / "drive";
    BackupDestination destination = folderDestination(drive);
    ScopedHooks<Attributes::Hooks> attributes;

    /// A tagged file, a plain one and a file with an ACL; false where the
    /// scratch folder's file system keeps no user attributes or ACLs.
    bool makeSource() {
        fs::create_directories(drive);
        writeText(source / "tagged.txt", "tagged");
        writeText(source / "plain.txt", "plain");
        writeText(source / "shared.txt", "shared");
        return setAttribute(source / "tagged.txt", "user.note", "kept") &&
               setAttribute(source / "shared.txt", accessAcl, aclLettingIn(otherUser));
    }
    fs::path copyOf(const fs::path& path) const { return drive / BackupEngine::relativeTarget(path.string()); }
};

}  // namespace

// A destination folder whose default ACL lets someone in must not pass that
// on to a copy whose source lets nobody in.
TEST_F(BackupAttributesTest, FilesAndFoldersArriveWithTheirModesACLsAndAttributes) {
    if (!makeSource()) GTEST_SKIP() << "this file system keeps no user attributes or ACLs: " << std::strerror(errno);
    writeText(source / "Private/diary.txt", "dear");
    writeText(source / "Sealed/letter.txt", "sealed");
    fs::create_directories(source / "Team");
    ASSERT_TRUE(setAttribute(source / "Team", defaultAcl, aclLettingIn(otherUser)));
    ASSERT_TRUE(setAttribute(source / "Team", "user.project", "ostrevane"));
    ASSERT_EQ(::chmod((source / "plain.txt").c_str(), 0600), 0);
    ASSERT_EQ(::chmod((source / "Private").c_str(), 0700), 0);
    ASSERT_EQ(::chmod((source / "Sealed").c_str(), 0500), 0);
    ASSERT_TRUE(setAttribute(drive, defaultAcl, aclLettingIn(otherUser)));

    const BackupReport report = BackupEngine::run(source.string(), destination);
    EXPECT_EQ(report.status, BackupStatus::ok) << report.summary;
    EXPECT_EQ(report.summary, "Copied 5 files (27 bytes); 0 already up to date.");
    struct Row {
        std::string path;
        std::string attribute;
    };
    for (const Row& row : std::vector<Row>{{"tagged.txt", "user.note"},
                                           {"shared.txt", accessAcl},
                                           {"plain.txt", accessAcl},
                                           {"Private", accessAcl},
                                           {"Private", defaultAcl},
                                           {"Private/diary.txt", accessAcl},
                                           {"Sealed", accessAcl},
                                           {"Team", defaultAcl},
                                           {"Team", "user.project"},
                                           {"", accessAcl}}) {
        const fs::path original = row.path.empty() ? source : source / row.path;
        const fs::path copy = copyOf(original);
        EXPECT_EQ(modeOf(copy), modeOf(original)) << row.path;
        EXPECT_EQ(attributeOf(copy, row.attribute), attributeOf(original, row.attribute)) << row.path;
    }
    EXPECT_EQ(readText(copyOf(source / "Sealed/letter.txt")), "sealed") << "a folder of 0500 is filled";
}

// A destination that can't hold what the source carries: the run and the
// offload's dry run say so with a count, and the offload's result again; its
// check compares only what the destination holds, so the source goes.
TEST_F(BackupAttributesTest, WhatTheDestinationCantHoldIsSaidOnceAndTheOffloadGoesOn) {
    if (!makeSource()) GTEST_SKIP() << "this file system keeps no user attributes or ACLs: " << std::strerror(errno);
    struct Row {
        std::string destination;
        std::function<void()> hook;
        std::string count;
        /// The mode the copy of the file with an ACL gets, where it matters.
        std::optional<mode_t> sharedMode;
    };
    const std::vector<Row> rows{
        {"without user attributes",
         [&] {
             attributes->destinationFault = [](const std::string& name) {
                 return name.starts_with("user.") ? ENOTSUP : 0;
             };
         },
         "1 file", 0660},
        // Without the ACL, the copy's group bits would give its owning group
        // the mask (rw-), more than the ACL gave it (r--).
        {"without ACLs",
         [&] {
             attributes->destinationFault = [](const std::string& name) {
                 return name.starts_with("system.posix_acl_") ? ENOTSUP : 0;
             };
         },
         "1 file", 0640},
        {"keeping no modes (FAT)", [&] { attributes->keepsModes = [](const std::string&) { return false; }; },
         "3 files", std::nullopt},
    };
    for (const Row& row : rows) {
        ScopedHooks<Attributes::Hooks> scoped;
        ASSERT_TRUE(makeSource());
        row.hook();
        const std::string copied = " " + row.count + (row.count == "1 file" ? " was" : " were") +
                                   " copied without some of " + (row.count == "1 file" ? "its" : "their") +
                                   " permissions or extended attributes: the destination can’t hold them.";
        const std::string toCopy = " " + row.count + " would be copied without some of " +
                                   (row.count == "1 file" ? "its" : "their") +
                                   " permissions or extended attributes: the destination can’t hold them.";

        const OffloadReport dryRun = BackupEngine::offload(source.string(), destination, true);
        EXPECT_TRUE(dryRun.message.ends_with(toCopy)) << row.destination << ": " << dryRun.message;
        const BackupReport backup = BackupEngine::run(source.string(), destination);
        EXPECT_TRUE(backup.summary.ends_with(copied)) << row.destination << ": " << backup.summary;
        if (row.sharedMode) {
            EXPECT_EQ(modeOf(copyOf(source / "shared.txt")), *row.sharedMode) << row.destination;
        }
        fs::remove_all(drive / Destinations::backupFolderName);

        const OffloadReport offload = BackupEngine::offload(source.string(), destination, false);
        EXPECT_TRUE(offload.sourceTrashed) << row.destination << ": " << offload.message;
        EXPECT_TRUE(offload.message.ends_with(copied)) << row.destination << ": " << offload.message;
        fs::remove_all(drive / Destinations::backupFolderName);
    }
}

// A destination that keeps user attributes but did not take one: that copy
// is not checked, and the source stays.
TEST_F(BackupAttributesTest, ACopyWithoutAnAttributeItShouldHaveIsNotCheckedAndTheSourceStays) {
    if (!makeSource()) GTEST_SKIP() << "this file system keeps no user attributes or ACLs: " << std::strerror(errno);
    attributes->destinationFault = [](const std::string& name) { return name == "user.note" ? EIO : 0; };

    const OffloadReport report = BackupEngine::offload(source.string(), destination, false);
    EXPECT_FALSE(report.verified);
    EXPECT_FALSE(report.sourceTrashed);
    EXPECT_EQ(report.message, "The backup finished but didn’t pass the check; local files were left alone.");
    EXPECT_EQ(attributeOf(source / "tagged.txt", "user.note"), "kept");
}

// A disk that keeps modes but no ACLs: a copy's group and others get no bit
// that an entry of its source's ACL withholds, since whoever that entry
// names is among them at the copy; the offload's check expects that mode.
TEST_F(BackupAttributesTest, WithoutItsACLACopyLetsNoOneInWhomTheACLKeptOut) {
    attributes->destinationFault = [](const std::string& name) {
        return name.starts_with("system.posix_acl_") ? ENOTSUP : 0;
    };
    struct Row {
        std::string name;
        std::vector<AclEntry> acl;
        mode_t copied;
    };
    const std::vector<Row> rows{
        {"user-denied.txt",
         {{ACL_USER_OBJ, 6}, {ACL_USER, 0, otherUser}, {ACL_GROUP_OBJ, 4}, {ACL_MASK, 4}, {ACL_OTHER, 4}},
         0600},
        {"group-denied.txt",
         {{ACL_USER_OBJ, 6}, {ACL_GROUP_OBJ, 4}, {ACL_GROUP, 0, otherUser}, {ACL_MASK, 4}, {ACL_OTHER, 4}},
         0640},
        {"user-let-in.txt",
         {{ACL_USER_OBJ, 6}, {ACL_USER, 6, otherUser}, {ACL_GROUP_OBJ, 4}, {ACL_MASK, 6}, {ACL_OTHER, 4}},
         0644},
    };
    fs::create_directories(drive);
    for (const Row& row : rows) {
        writeText(source / row.name, row.name);
        if (!setAttribute(source / row.name, accessAcl, aclOf(row.acl)))
            GTEST_SKIP() << "this file system keeps no ACLs: " << std::strerror(errno);
    }
    const OffloadReport report = BackupEngine::offload(source.string(), destination, false);
    EXPECT_TRUE(report.sourceTrashed) << report.message;
    for (const Row& row : rows) EXPECT_EQ(modeOf(copyOf(source / row.name)), row.copied) << row.name;
}

// A source whose file system lists no attributes, one whose attributes
// can't be read, and a destination that refuses a folder's mode: no copy
// keeps an ACL inherited at the destination, none is more open than its
// source (nothing beyond its owner where its ACL is unknown), and the run
// says what each lacks and why.
TEST_F(BackupAttributesTest, WhatASourceOrADestinationCouldntGiveNeverOpensACopy) {
    struct Row {
        std::string case_;
        std::function<void()> hook;
        mode_t file, folder;
        std::string notice;
        bool trashed;
    };
    const std::vector<Row> rows{
        {"a source that lists no attributes",
         [&] { attributes->sourceFault = [](const std::string& name) { return name.empty() ? ENOTSUP : 0; }; }, 0644,
         0750, "", true},
        {"a source whose attributes can't be read",
         [&] { attributes->sourceFault = [](const std::string&) { return EIO; }; }, 0600, 0700,
         "3 files were copied without some of their permissions or extended attributes: they couldn’t be read at the "
         "source.",
         false},
        {"a destination refusing folders' modes",
         [&] {
             attributes->setMode = [](int copy, mode_t mode) {
                 struct stat info {};
                 return ::fstat(copy, &info) == 0 && S_ISDIR(info.st_mode) ? EPERM
                        : ::fchmod(copy, mode) == 0                        ? 0
                                                                           : errno;
             };
         },
         0644, 0700,
         "2 files were copied without some of their permissions or extended attributes: the destination can’t hold "
         "them.",
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.case_);
        ScopedHooks<Attributes::Hooks> scoped;
        fs::remove_all(drive);
        fs::create_directories(drive);
        if (!setAttribute(drive, defaultAcl, aclLettingIn(otherUser)))
            GTEST_SKIP() << "this file system keeps no ACLs: " << std::strerror(errno);
        writeText(source / "notes.txt", "notes");
        fs::create_directories(source / "Sub");
        ASSERT_EQ(::chmod((source / "notes.txt").c_str(), 0644), 0);
        ASSERT_EQ(::chmod((source / "Sub").c_str(), 0750), 0);
        row.hook();

        const OffloadReport report = BackupEngine::offload(source.string(), destination, false);
        EXPECT_EQ(report.sourceTrashed, row.trashed) << report.message;
        EXPECT_EQ(attributesNotice(report.backup).value_or(""), row.notice);
        EXPECT_EQ(modeOf(copyOf(source / "notes.txt")), row.file);
        EXPECT_EQ(modeOf(copyOf(source / "Sub")), row.folder);
        for (const auto& [path, attribute] : std::vector<std::pair<std::string, std::string>>{
                 {"notes.txt", accessAcl}, {"Sub", accessAcl}, {"Sub", defaultAcl}})
            EXPECT_EQ(attributeOf(copyOf(source / path), attribute), "(none)") << path << " " << attribute;
    }
}

// An ACL at a copy that its source has not (set there since, by hand or by
// another program) may let someone in, though the mode is the same: the
// offload's check finds that copy different and copies it again before
// the source goes.
TEST_F(BackupAttributesTest, AnACLAtACopyThatItsSourceHasNotIsCopiedAwayBeforeTheSourceGoes) {
    fs::create_directories(drive);
    writeText(source / "plain.txt", "plain");
    ASSERT_EQ(::chmod((source / "plain.txt").c_str(), 0644), 0);
    BackupEngine::run(source.string(), destination);
    const fs::path copy = copyOf(source / "plain.txt");
    if (!setAttribute(
            copy, accessAcl,
            aclOf({{ACL_USER_OBJ, 6}, {ACL_USER, 4, otherUser}, {ACL_GROUP_OBJ, 4}, {ACL_MASK, 4}, {ACL_OTHER, 4}})))
        GTEST_SKIP() << "this file system keeps no ACLs: " << std::strerror(errno);
    ASSERT_EQ(modeOf(copy), 0644);

    const OffloadReport report = BackupEngine::offload(source.string(), destination, false);
    EXPECT_TRUE(report.sourceTrashed) << report.message;
    EXPECT_EQ(attributeOf(copy, accessAcl), "(none)");
    EXPECT_EQ(modeOf(copy), 0644);
}

// A folder made at the destination is its owner's alone from the moment it
// is made, and while its contents are written it lets in no one its source
// keeps out.
TEST_F(BackupAttributesTest, AFolderIsNoMoreOpenThanItsSourceWhileItIsMadeAndFilled) {
    fs::create_directories(drive);
    writeText(source / "Private/diary.txt", "dear");
    ASSERT_EQ(::chmod((source / "Private").c_str(), 0700), 0);
    std::vector<std::string> open;
    ScopedHooks<Backup::Hooks> looking;
    looking->folderMade = [&](int parent, const std::string& name) {
        struct stat info {};
        if (::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || (info.st_mode & 077) != 0)
            open.push_back("made " + name);
    };
    looking->copyContents = [&](const std::string& path, int64_t) {
        if ((modeOf(copyOf(fs::path(path).parent_path())) & 077) != 0) open.push_back("filled " + path);
        return 0;
    };
    const BackupReport report = BackupEngine::run(source.string(), destination);
    EXPECT_EQ(report.filesCopied, 1);
    EXPECT_EQ(open, std::vector<std::string>{});
}
