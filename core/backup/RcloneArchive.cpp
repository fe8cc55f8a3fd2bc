// The offload records on an rclone remote, read, listed and written through
// rclone itself: lsjson for what a folder holds, copy to fetch the records,
// copyto to upload a new one and deletefile to take one back.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include "backup/Archive.hpp"
#include "backup/Private.hpp"
#include "base/Files.hpp"
#include "base/InputLimits.hpp"
#include "base/Paths.hpp"
#include "base/Shell.hpp"
#include "base/StoredFile.hpp"
#include "config/Destinations.hpp"
#include "config/Rclone.hpp"
#include "text/Localization.hpp"

namespace fs = std::filesystem;

namespace Archive::Remote {

namespace {

/// Listings of a large backup and uploads over a slow link take long; the
/// rclone check's limit serves them too.
constexpr double listTimeout = Rclone::checkTimeout;

/// "2026-12-10T12:47:31.123456789+01:00" as seconds and nanoseconds since
/// the epoch; rclone writes as many digits of the fraction as the remote keeps.
std::optional<std::pair<int64_t, int64_t>> modificationTime(const std::string& text) {
    std::string whole = text;
    int64_t nanoseconds = 0;
    if (text.size() > 19 && text[19] == '.') {
        size_t end = 20;
        int digits = 0;
        for (; end < text.size() && text[end] >= '0' && text[end] <= '9'; ++end, ++digits)
            if (digits < 9) nanoseconds = nanoseconds * 10 + (text[end] - '0');
        for (; digits < 9; ++digits) nanoseconds *= 10;
        whole = text.substr(0, 19) + text.substr(end);
    }
    auto date = ISODate::parse(whole);
    if (!date) return std::nullopt;
    return std::pair{static_cast<int64_t>(std::chrono::system_clock::to_time_t(*date)), nanoseconds};
}

std::optional<File> listedFile(const json& entry) {
    if (!entry.is_object() || entry.value("IsDir", false)) return std::nullopt;
    const auto path = entry.find("Path"), size = entry.find("Size"), modified = entry.find("ModTime");
    if (path == entry.end() || !path->is_string() || size == entry.end() || !size->is_number_integer() ||
        modified == entry.end() || !modified->is_string())
        return std::nullopt;
    auto time = modificationTime(modified->get<std::string>());
    if (!time) return std::nullopt;
    return File{path->get<std::string>(), size->get<int64_t>(), time->first, time->second};
}

/// rclone's listing of `folder`; `recursive` for everything below it.
std::optional<std::vector<File>> listed(const std::string& program, const std::string& folder, bool recursive) {
    std::vector<std::string> arguments = {"lsjson", "--files-only", folder};
    if (recursive) arguments.push_back("--recursive");
    Shell::Output output = Shell::run(program, arguments, listTimeout);
    // 3: the folder is not there, which lists nothing.
    if (output.status == 3) return std::vector<File>{};
    if (output.status != 0) return std::nullopt;
    auto document = InputLimits::parse(output.stdoutText, StoredFile::depthLimit);
    if (!document || !document->is_array()) return std::nullopt;
    std::vector<File> files;
    for (const json& entry : *document)
        if (auto file = listedFile(entry)) files.push_back(std::move(*file));
    return files;
}

/// What went wrong in a run of rclone that failed: how it ended when a
/// signal stopped it, else what it said, else its exit status.
std::string failure(const Shell::Output& output) {
    constexpr int32_t bySignal = 128;
    std::string said = output.status > bySignal ? std::string() : Text::trim(output.stderrText);
    return said.empty() ? BackupEngine::rcloneEnding(output.status) : said;
}

}  // namespace

std::optional<std::vector<File>> list(const std::string& program, const std::string& folder) {
    return listed(program, folder, true);
}

std::optional<Records> read(const std::string& program, const std::string& remote, bool ignoringCase) {
    const std::string folder = BackupEngine::onRemote(remote, recordFolder());
    auto listing = listed(program, folder, false);
    if (!listing) return std::nullopt;
    if (std::none_of(listing->begin(), listing->end(), [](const File& file) { return Records::mayKeep(file.path); }))
        return Records::of({}, ignoringCase);
    // Fetched in one run into a folder of this process's own, however many
    // there are: a run per record would cost every backup a round trip each.
    std::error_code error;
    fs::create_directories(Paths::supportDir(), error);
    std::string fetched = (Paths::supportDir() / "records-XXXXXX").string();
    if (!::mkdtemp(fetched.data())) return std::nullopt;
    Shell::Output output = Shell::run(program,
                                      {"copy", folder, fetched, "--max-depth", "1", "--include", "/*.json",
                                       "--max-size", std::to_string(InputLimits::storedFileBytes()) + "B"},
                                      listTimeout);
    std::optional<Records> records;
    // 3: the folder is not there, which holds no record.
    UniqueFd copies(::open(fetched.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if ((output.status == 0 || output.status == 3) && copies.valid()) {
        std::vector<std::string> names;
        std::vector<Records::Stored> stored;
        BackupEngine::readNames(copies.get(), names);
        for (const auto& name : names) {
            InputLimits::Read outcome;
            auto text = Records::mayKeep(name) ? InputLimits::readStoredFile(copies.get(), name, outcome)
                                               : std::nullopt;
            if (text) stored.push_back({name, std::move(*text)});
        }
        records = Records::of(stored, ignoringCase);
    }
    fs::remove_all(fetched, error);
    return records;
}

std::string write(const std::string& program, const std::string& remote, const std::string& source,
                  const std::vector<File>& files) {
    const std::string name = stageName(recordName(), Stage::checked);
    const std::string record = Paths::joined(BackupEngine::onRemote(remote, recordFolder()), name);
    // Uploaded from a file of its own in the support folder, removed afterwards.
    const fs::path local = Paths::supportDir() / name;
    Files::writeAtomically(local, encoded(record, source, files));
    Shell::Output output = Shell::run(program, {"copyto", local.string(), record}, listTimeout);
    ::unlink(local.c_str());
    if (output.status != 0) throw OstrevaneError(failure(output));
    return record;
}

std::string mark(const std::string& program, const std::string& record, Stage stage) {
    const size_t slash = record.rfind('/');
    const std::string renamed = record.substr(0, slash + 1) + stageName(record.substr(slash + 1), stage);
    Shell::Output output = Shell::run(program, {"moveto", record, renamed}, listTimeout);
    if (output.status != 0) throw OstrevaneError(failure(output));
    return renamed;
}

std::optional<std::string> withdraw(const std::string& program, const std::string& record) {
    Shell::Output output = Shell::run(program, {"deletefile", record}, listTimeout);
    if (output.status == 0) return std::nullopt;
    return failure(output);
}

}  // namespace Archive::Remote

namespace BackupEngine {

namespace {

/// The coarsest step of time, up to a second, that a remote could have kept
/// a time with these nanoseconds in: rclone takes times within the remote's
/// precision for equal.
int64_t remoteStep(int64_t nanoseconds) {
    int64_t step = 1;
    while (step < 1'000'000'000 && nanoseconds % (step * 10) == 0) step *= 10;
    return step;
}

/// Whether rclone would take the local file for the remote one and leave it.
bool sameToRclone(const struct stat& local, const Archive::File& remote) {
    if (local.st_size != remote.size) return false;
    const int64_t apart = (static_cast<int64_t>(local.st_mtim.tv_sec) - remote.modifiedSeconds) * 1'000'000'000 +
                          (local.st_mtim.tv_nsec - remote.modifiedNanoseconds);
    return std::llabs(apart) < remoteStep(remote.modifiedNanoseconds);
}

/// Where the copy's target lies below the remote.
std::string targetPlace(const std::string& source, bool isDirectory) {
    std::string place = relativeTarget(source);
    if (!isDirectory) place = place.substr(0, place.rfind('/'));
    return place;
}

/// The regular files of the source (the single file itself), each by the
/// path rclone lists it under below the copy's target, with its own path;
/// names of `excludes` and what folders of those names hold are left out,
/// and links are not followed. Several files may come under one listed
/// path. None when a folder of the source can't be read and `whole`.
std::optional<std::multimap<std::string, std::string>> localFiles(const std::string& source, bool isDirectory,
                                                                  const std::set<std::string>& excludes, bool whole) {
    std::multimap<std::string, std::string> files;
    if (!isDirectory) {
        const std::string name(Paths::lastComponentView(source));
        files.emplace(Rclone::listedName(name), source);
        return files;
    }
    std::error_code error;
    const auto options = whole ? fs::directory_options::none : fs::directory_options::skip_permission_denied;
    fs::recursive_directory_iterator walk(source, options, error), end;
    for (; !error && walk != end; walk.increment(error)) {
        if (excludes.count(walk->path().filename().string())) {
            walk.disable_recursion_pending();
            continue;
        }
        std::error_code entryError;
        if (walk->symlink_status(entryError).type() != fs::file_type::regular) continue;
        const std::string below = walk->path().lexically_relative(source).string();
        files.emplace(Rclone::listedPath(below), walk->path().string());
    }
    if (error && whole) return std::nullopt;
    return files;
}

/// The one local file of `files` listed under `listed`; none where no file,
/// or more than one, is.
std::optional<std::string> onlyFileAt(const std::multimap<std::string, std::string>& files, const std::string& listed) {
    const auto [first, last] = files.equal_range(listed);
    if (first == last || std::next(first) != last) return std::nullopt;
    return first->second;
}

}  // namespace

std::vector<InTheWay> archivedInTheWay(const std::string& program, const std::string& source, bool isDirectory,
                                       const BackupDestination& destination, const std::string& target,
                                       const std::set<std::string>& excludes) {
    // Whether a remote ignores case cannot be told from here: taken as if it did.
    const auto records = Archive::Remote::read(program, *destination.rcloneRemote, true);
    if (!records)
        throw OstrevaneError(
            L("无法列出 %@ 中的文件,没有复制任何文件。",
              DisplayText::path(Rclone::remotePath(*destination.rcloneRemote, Destinations::backupFolderName))));
    if (records->empty()) return {};
    auto listing = Archive::Remote::list(program, target);
    if (!listing) throw OstrevaneError(L("无法列出 %@ 中的文件,没有复制任何文件。", DisplayText::path(target)));
    // A folder the copy can't read is the copy's failure to report.
    const auto files = localFiles(source, isDirectory, excludes, false);
    const std::string place = targetPlace(source, isDirectory);
    std::vector<InTheWay> inTheWay;
    for (const Archive::File& file : *listing) {
        Archive::File archived = file;
        archived.path = joined(place, file.path);
        // Names sharing one listed name are not copied at all.
        auto local = onlyFileAt(*files, file.path);
        const auto standing = local ? Archive::identityAt(AT_FDCWD, local->c_str()) : std::nullopt;
        const Archive::Keeping keeping = records->holds(archived, standing);
        if (!keeping) continue;
        struct stat info;
        if (!local || ::lstat(local->c_str(), &info) != 0 || !S_ISREG(info.st_mode) || sameToRclone(info, file))
            continue;
        std::optional<std::string> unsettledBy;
        if (keeping.unsettledBy) unsettledBy = onRemote(*destination.rcloneRemote, components(*keeping.unsettledBy));
        inTheWay.push_back({file.path, std::move(*local), std::move(unsettledBy)});
    }
    return inTheWay;
}

std::vector<Archive::File> remoteCopies(const std::string& program, const std::string& source, bool isDirectory,
                                        const std::string& target) {
    auto listing = Archive::Remote::list(program, target);
    if (!listing) throw OstrevaneError(L("无法列出 %@ 中的文件,没有复制任何文件。", DisplayText::path(target)));
    const std::string place = targetPlace(source, isDirectory);
    const std::set<std::string> passOver(BackupOptions::offloadExcludes.begin(), BackupOptions::offloadExcludes.end());
    const auto files = localFiles(source, isDirectory, passOver, true);
    if (!files) throw OstrevaneError(L("无法读取 %@", DisplayText::path(source)));
    std::map<std::string, const Archive::File*> listed;
    for (const Archive::File& file : *listing) listed.emplace(file.path, &file);
    // Every file copied is recorded, or the source stays: a file left out
    // would be the only copy, unprotected, once the Trash is emptied.
    std::vector<Archive::File> copies;
    for (auto file = files->begin(); file != files->end(); ++file) {
        const auto found = listed.find(file->first);
        if (found == listed.end() || files->count(file->first) != 1)
            throw OstrevaneError(L("rclone 在目的地列出的文件中没有 %@", DisplayText::path(file->second)));
        Archive::File copy = *found->second;
        copy.path = joined(place, file->first);
        // Taken once the check passed: the move that follows goes only when
        // the source is still what was stamped before the copy.
        copy.source = Archive::identityAt(AT_FDCWD, file->second.c_str());
        copies.push_back(std::move(copy));
    }
    return copies;
}

std::string exactPathFilter(const std::string& below) {
    std::string pattern = "/";
    for (char c : below) {
        if (std::string_view("\\*?[]{}").find(c) != std::string_view::npos) pattern += '\\';
        pattern += c;
    }
    return pattern;
}

}  // namespace BackupEngine
