/*
 * Shared helpers of the backup engine: report text for its error codes, the parts of a relative
 * path, a link-resolved path, and a folder's names read in full.
 */
#include "backup/Private.hpp"

#include <filesystem>

#include "text/Localization.hpp"

namespace fs = std::filesystem;

namespace BackupEngine {

std::string describe(int error) {
    if (error == changedWhileCopied) return L("复制期间文件被修改");
    if (error == sourceEndedEarly) return L("复制期间文件提前结束;它所在的磁盘可能已断开");
    // Any code other than the two engine codes above is taken as an errno value.
    return std::strerror(error);
}

std::vector<std::string> components(const std::string& relative) {
    std::vector<std::string> parts;
    size_t start = 0;
    // With <=, a path without a trailing slash still yields its last part; empty parts are
    // dropped, so "/a//b/" gives "a" and "b".
    while (start <= relative.size()) {
        size_t slash = relative.find('/', start);
        if (slash == std::string::npos) slash = relative.size();
        if (slash > start) parts.push_back(relative.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

std::optional<std::string> weaklyCanonical(const std::string& path) {
    std::error_code error;
    fs::path canonical = fs::weakly_canonical(path, error);
    if (error) return std::nullopt;
    std::string text = canonical.string();
    // Keeps "/" whole but turns "/x/" into "/x".
    if (text.size() > 1 && text.ends_with("/")) text.pop_back();
    return text;
}

int readNames(int folderFd, std::vector<std::string>& names) {
    // The stream gets a duplicate, so whatever it does with that descriptor leaves folderFd to the
    // caller.
    int copy = ::dup(folderFd);
    if (copy < 0) return errno;
    DirectoryStream folder(copy);
    if (!folder.valid()) return errno;
    int error = 0;
    while (auto name = folder.next(error)) names.push_back(std::move(*name));
    return error;
}

}  // namespace BackupEngine
