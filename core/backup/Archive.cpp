// The offload records at a destination and the places of sources in the
// layout. A record is a file of its own per offload, never one shared list:
// computers writing into one synced folder would otherwise drop each
// other's entries whenever the sync client picks one version of the list.
#include "backup/Archive.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>

#include "backup/Private.hpp"
#include "base/InputLimits.hpp"
#include "base/JSONCoding.hpp"
#include "base/StoredFile.hpp"
#include "config/Destinations.hpp"
#include "platform/Host.hpp"
#include "platform/Mounts.hpp"
#include "platform/Trash.hpp"

namespace Archive {

namespace {

/// One offload's record as stored.
struct Record {
    std::string source;
    Date offloadedAt;
    std::vector<File> files;
};

constexpr auto identityFields = JSONCoding::fields(
    JSONCoding::field("device", &SourceIdentity::device), JSONCoding::field("inode", &SourceIdentity::inode),
    JSONCoding::field("bornSeconds", &SourceIdentity::bornSeconds),
    JSONCoding::field("bornNanoseconds", &SourceIdentity::bornNanoseconds));
constexpr auto fileFields = JSONCoding::fields(
    JSONCoding::field("path", &File::path), JSONCoding::field("size", &File::size),
    JSONCoding::field("modifiedSeconds", &File::modifiedSeconds),
    JSONCoding::field("modifiedNanoseconds", &File::modifiedNanoseconds), JSONCoding::field("source", &File::source));
constexpr auto recordFields = JSONCoding::fields(JSONCoding::field("source", &Record::source),
                                                 JSONCoding::field("offloadedAt", &Record::offloadedAt),
                                                 JSONCoding::field("files", &Record::files));

}  // namespace

void to_json(json& object, const SourceIdentity& identity) { JSONCoding::write(object, identity, identityFields); }
void from_json(const json& object, SourceIdentity& identity) { JSONCoding::read(object, identity, identityFields); }
void to_json(json& object, const File& file) { JSONCoding::write(object, file, fileFields); }
void from_json(const json& object, File& file) { JSONCoding::read(object, file, fileFields); }

namespace {

void to_json(json& object, const Record& record) { JSONCoding::write(object, record, recordFields); }
void from_json(const json& object, Record& record) { JSONCoding::read(object, record, recordFields); }

std::optional<Record> decoded(std::string_view text) {
    if (static_cast<int64_t>(text.size()) > InputLimits::storedFileBytes()) return std::nullopt;
    auto document = InputLimits::parse(text, StoredFile::depthLimit);
    if (!document) return std::nullopt;
    try {
        return document->get<Record>();
    } catch (const std::exception&) {
        return std::nullopt;  // not written whole by an offload: nothing it lists can be trusted
    }
}

bool typeIgnoresCase(std::string_view type) {
    // The mount table names a FUSE driver's file system "fuse.<driver>"
    // ("fuseblk.<driver>" on a block device): the driver tells the disk.
    for (std::string_view prefix : {"fuse.", "fuseblk."})
        if (type.starts_with(prefix)) type.remove_prefix(prefix.size());
    static const std::array<std::string_view, 16> types{
        "vfat",    "msdos",      "fat",     "fusefat", "exfat", "exfat-fuse", "ntfs",     "ntfs3",
        "ntfs-3g", "lowntfs-3g", "fuseblk", "cifs",    "smb3",  "smbfs",      "smbnetfs", "smb"};
    return std::find(types.begin(), types.end(), type) != types.end();
}

bool magicIgnoresCase(long type) {
    constexpr std::array<unsigned long, 8> magics{
        0x4d44,      // FAT
        0x2011BAB0,  // exFAT
        0x5346544e,  // NTFS
        0x7366746e,  // NTFS (ntfs3)
        0xFF534D42,  // CIFS
        0xFE534D42,  // SMB2
        0x517B,      // SMB
        0x65735546,  // FUSE: exFAT and NTFS drivers mostly
    };
    return std::find(magics.begin(), magics.end(), static_cast<unsigned long>(type)) != magics.end();
}

constexpr std::string_view checkedSuffix = ".checked.json", movingSuffix = ".moving.json";

/// Syncs an open folder's names to its disk: 0, or the error. A file system
/// that cannot sync a folder leaves that to the offload's flush of the disk.
int syncedFolder(int folder) {
    if (::fsync(folder) == 0 || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) return 0;
    return errno;
}

/// The files of `record` whose source's identity is known, each with its
/// path below the source ("" for a source that is itself the file).
std::vector<std::pair<std::string, const File*>> identifiedFiles(const Record& record) {
    const std::string place = BackupEngine::relativeTarget(record.source);
    std::vector<std::pair<std::string, const File*>> files;
    for (const File& file : record.files)
        if (file.source && file.path.starts_with(place)) files.emplace_back(file.path.substr(place.size()), &file);
    return files;
}

/// Whether the source of `record`, whose offload was stopped as it moved it,
/// lies in one of the user's trash folders. The source moves whole, so the
/// first of its files with an identity decides: found there as that very
/// file, below the item the move made of the source.
bool inSomeTrash(const Record& record) {
    const auto files = identifiedFiles(record);
    if (files.empty()) return false;
    const auto& [below, file] = files.front();
    for (const auto& trash : Trash::trashFolders()) {
        UniqueFd items(::open(Paths::joined(trash, "files").c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        std::vector<std::string> names;
        if (!items.valid() || BackupEngine::readNames(items.get(), names) != 0) continue;
        for (const auto& name : names)
            if (identityAt(items.get(), (name + below).c_str()) == file->source) return true;
    }
    return false;
}

/// Whether a file of the record still stands at its source's place as the
/// very file it was copied from. An offload moves its source whole, in one
/// rename, and puts it back whole: then none of it left.
bool stillAtItsPlace(const Record& record) {
    for (const auto& [below, file] : identifiedFiles(record))
        if (identityAt(AT_FDCWD, (record.source + below).c_str()) == file->source) return true;
    return false;
}

/// The path of the record `name` below the destination's folder or remote.
std::string recordPath(const std::string& name) {
    std::string path = name;
    const auto folder = recordFolder();
    for (auto part = folder.rbegin(); part != folder.rend(); ++part) path = Paths::joined(*part, path);
    return path;
}

}  // namespace

std::string stageName(const std::string& name, Stage stage) {
    std::string_view stem = name;
    for (std::string_view suffix : {checkedSuffix, movingSuffix, std::string_view(".json")})
        if (stem.ends_with(suffix)) {
            stem.remove_suffix(suffix.size());
            break;
        }
    const std::string_view suffix = stage == Stage::checked  ? checkedSuffix
                                    : stage == Stage::moving ? movingSuffix
                                                             : std::string_view(".json");
    return std::string(stem) + std::string(suffix);
}

bool fileSystemIgnoresCase(const std::string& folder) {
    const std::string resolved = BackupEngine::weaklyCanonical(folder).value_or(folder);
    if (auto table = Mounts::readTable()) {
        const auto mounts = Mounts::parse(*table);
        if (const Mounts::Mount* mount = Mounts::holding(mounts, resolved)) return typeIgnoresCase(mount->fsType);
    }
    struct statfs status;
    return ::statfs(resolved.c_str(), &status) == 0 && magicIgnoresCase(status.f_type);
}

Hooks& Hooks::active() {
    static Hooks hooks{
        .ignoresCase = fileSystemIgnoresCase,
        .sourceStatus =
            [](int folder, const char* name, struct statx& status) {
                return ::statx(folder, name, AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_BTIME, &status) == 0 ? 0 : errno;
            },
    };
    return hooks;
}

bool ignoresCase(const std::string& destination) { return Hooks::active().ignoresCase(destination); }

std::string folded(std::string_view name) {
    if (!Text::isValidUTF8(name)) return std::string(name);
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(
        icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
    // Composed first: whether a file system behind SMB or FUSE keeps "é" and
    // "e"+"´" apart cannot be told, and taking them for one only leaves a
    // name uncopied and reported, never a copy overwritten.
    if (const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status); U_SUCCESS(status)) {
        icu::UnicodeString composed = nfc->normalize(text, status);
        if (U_SUCCESS(status)) text = composed;
    }
    std::string key;
    text.foldCase(U_FOLD_CASE_DEFAULT).toUTF8String(key);
    return key;
}

std::vector<std::string> recordFolder() { return {Destinations::backupFolderName, ".offloads", Host::computerName()}; }

/// "<UTC seconds>-<process>-<random>.json".
std::string recordName() {
    const auto now = std::chrono::system_clock::now();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    return std::to_string(seconds) + "-" + std::to_string(::getpid()) + "-" + Text::randomIdentifier() +
           Text::randomIdentifier() + ".json";
}

std::string encoded(const std::string& path, const std::string& source, const std::vector<File>& files) {
    json document = Record{source, std::chrono::system_clock::now(), files};
    return StoredFile::encoded(path, document);
}

bool Records::mayKeep(const std::string& name) { return name.ends_with(".json") && !name.ends_with(checkedSuffix); }

void Records::add(const std::string& name, std::string_view text) {
    if (!mayKeep(name)) return;
    auto record = decoded(text);
    if (!record) return;
    // A kill between the mark and the end of the move: only the Trash, or
    // the source still at its place, can tell whether the source left.
    std::string unsettledBy;
    if (name.ends_with(movingSuffix) && !inSomeTrash(*record)) {
        if (stillAtItsPlace(*record)) return;
        unsettledBy = recordPath(name);
    }
    for (File& file : record->files) {
        std::string key = keyOf(file.path);
        files.emplace(std::move(key), Entry{std::move(file), unsettledBy});
    }
}

Records Records::of(const std::vector<Stored>& stored, bool ignoringCase) {
    Records records;
    records.ignoringCase = ignoringCase;
    for (const auto& [name, text] : stored) records.add(name, text);
    return records;
}

std::string Records::keyOf(const std::string& relative) const { return ignoringCase ? folded(relative) : relative; }

Records Records::read(int destination, bool ignoringCase) {
    Records records;
    records.ignoringCase = ignoringCase;
    BackupEngine::TargetFolder folder = BackupEngine::openTargetChain(destination, recordFolder(), false);
    if (!folder.fd.valid()) return records;
    std::vector<std::string> names;
    BackupEngine::readNames(folder.fd.get(), names);
    for (const auto& name : names) {
        // Writers name their temporaries "<record>.tmp-…": never a record.
        if (!mayKeep(name)) continue;
        InputLimits::Read outcome;
        if (auto text = InputLimits::readStoredFile(folder.fd.get(), name, outcome)) records.add(name, *text);
    }
    return records;
}

std::optional<SourceIdentity> identityAt(int folder, const char* name) {
    struct statx status {};
    if (Hooks::active().sourceStatus(folder, name, status) != 0 || !(status.stx_mask & STATX_BTIME) ||
        !(status.stx_mask & STATX_INO))
        return std::nullopt;
    return SourceIdentity{makedev(status.stx_dev_major, status.stx_dev_minor), status.stx_ino, status.stx_btime.tv_sec,
                          status.stx_btime.tv_nsec};
}

Keeping Records::holds(const File& existing, const std::optional<SourceIdentity>& standing) const {
    Keeping keeping;
    auto [first, last] = files.equal_range(keyOf(existing.path));
    for (; first != last; ++first) {
        const File& file = first->second.file;
        const bool neverLeft = standing && file.source && *file.source == *standing;
        if (neverLeft || file.size != existing.size || file.modifiedSeconds != existing.modifiedSeconds ||
            file.modifiedNanoseconds != existing.modifiedNanoseconds)
            continue;
        // A record that knows its file left outweighs one that can't tell.
        if (first->second.unsettledBy.empty()) return Keeping{true, std::nullopt};
        if (!keeping) keeping = Keeping{true, first->second.unsettledBy};
    }
    return keeping;
}

Keeping Records::holds(const std::string& relative, const struct stat& existing,
                       const std::optional<SourceIdentity>& standing) const {
    if (!S_ISREG(existing.st_mode)) return {};
    return holds(File{relative, static_cast<int64_t>(existing.st_size), static_cast<int64_t>(existing.st_mtim.tv_sec),
                      static_cast<int64_t>(existing.st_mtim.tv_nsec)},
                 standing);
}

std::string write(int destination, const std::string& path, const std::string& source, const std::vector<File>& files) {
    const auto parts = recordFolder();
    BackupEngine::TargetFolder folder = BackupEngine::openTargetChain(destination, parts, true);
    if (!folder.fd.valid()) throw OstrevaneError(std::strerror(folder.error));
    const std::string name = stageName(recordName(), Stage::checked);
    std::string place = path;
    for (const auto& part : parts) place = Paths::joined(place, part);
    const std::string record = Paths::joined(place, name);
    Files::writeAtomically(folder.fd.get(), name, encoded(record, source, files));
    // The record's name too must be on the disk before the source goes.
    if (int error = syncedFolder(folder.fd.get()); error != 0) {
        ::unlinkat(folder.fd.get(), name.c_str(), 0);
        throw OstrevaneError(std::strerror(error));
    }
    return record;
}

std::string mark(int destination, const std::string& record, Stage stage) {
    BackupEngine::TargetFolder folder = BackupEngine::openTargetChain(destination, recordFolder(), false);
    if (!folder.fd.valid()) throw OstrevaneError(std::strerror(folder.error ? folder.error : ENOENT));
    const std::string name(Paths::lastComponentView(record)), renamed = stageName(name, stage);
    if (::renameat(folder.fd.get(), name.c_str(), folder.fd.get(), renamed.c_str()) != 0)
        throw OstrevaneError(std::strerror(errno));
    // Not on the disk, the new name may not outlast a crash: the record keeps the name its caller knows.
    if (int error = syncedFolder(folder.fd.get()); error != 0) {
        ::renameat(folder.fd.get(), renamed.c_str(), folder.fd.get(), name.c_str());
        throw OstrevaneError(std::strerror(error));
    }
    return Paths::joined(Paths::parentFolder(record), renamed);
}

std::optional<std::string> withdraw(int destination, const std::string& record) {
    BackupEngine::TargetFolder folder = BackupEngine::openTargetChain(destination, recordFolder(), false);
    // A folder that is not there holds no record.
    if (!folder.fd.valid())
        return folder.error ? std::optional(std::string(std::strerror(folder.error))) : std::nullopt;
    if (::unlinkat(folder.fd.get(), std::string(Paths::lastComponentView(record)).c_str(), 0) != 0 && errno != ENOENT)
        return std::string(std::strerror(errno));
    return std::nullopt;
}

std::optional<std::string> layoutTwin(const std::string& source, bool ignoringCase) {
    const std::string home = Paths::home();
    // Text every path below the home starts with, compared as text only.
    const std::string prefix = home.ends_with("/") ? home : home + "/";
    if (!source.starts_with(prefix)) return std::nullopt;
    const std::string place = source.substr(prefix.size());
    const size_t slash = place.find('/');
    const std::string top = place.substr(0, slash);
    const std::string rest = slash == std::string::npos ? "" : place.substr(slash + 1);
    auto is = [&](const std::string& name) { return ignoringCase ? Text::equalIgnoringCase(top, name) : top == name; };
    if (is("Home")) return Paths::joined(home, rest);
    if (is("_root")) return Paths::joined("/", rest);
    return std::nullopt;
}

}  // namespace Archive
