#include "clean/SeenPlaces.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>

#include "base/Files.hpp"
#include "clean/CleanupRules.hpp"
#include "clean/Suggestions.hpp"
#include "platform/HomeFolder.hpp"
#include "platform/Trash.hpp"
#include "platform/UserFolders.hpp"
#include "scan/ScanRecord.hpp"

namespace SeenPlaces {

namespace {

std::vector<std::string> trashHalves() { return {Trash::filesFolder(), Trash::infoFolder()}; }

/// A place the records lack: a clean skips it, saying the scan never
/// measured it, so its size by name only tells what a fresh scan would offer.
int64_t sizeByName(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error) ? Scanner::quickSize(path) : 0;
}

}  // namespace

ScanOptions::Recorded places(const std::string& home, bool allPlaces) {
    ScanOptions::Recorded recorded;
    recorded.folders.push_back(Paths::cacheFolder().string());
    if (!allPlaces) return recorded;
    for (const auto& half : trashHalves()) recorded.folders.push_back(half);
    for (const auto& rule : SuggestionEngine::known()) recorded.items.push_back(SuggestionEngine::location(rule, home));
    for (const auto& rule : SuggestionEngine::linuxRules())
        for (const auto& place : rule.places) recorded.items.push_back(SuggestionEngine::expandBase(place, home));
    // What the rules reading the tree pick: the downloads rules the entries
    // of Downloads and of its folders, the build artefacts rule its folders
    // by name.
    const std::string downloads = UserFolders::current(home).downloads;
    recorded.met = {Paths::joined(downloads, "*"), Paths::joined(downloads, "*/*")};
    const auto& artifacts = SuggestionEngine::artifactNames();
    recorded.named.assign(artifacts.begin(), artifacts.end());
    return recorded;
}

ScanOptions scanOptions(const std::string& path) {
    ScanOptions options;
    const std::string home = Paths::home();
    options.recorded = places(home, Paths::isInside(home, Paths::expand(path)));
    return options;
}

SeenFolders measureNow(const std::string& home) {
    const ScanOptions::Recorded recorded = places(home, true);
    ScanRecord::Record record;
    record.measureRest(recorded.folders, recorded.items);
    return record.take();
}

void measureItems(const std::vector<std::string>& paths, SeenFolders& seen) {
    for (const auto& path : paths) SeenWay::measure(Paths::expand(path), seen, true);
}

void measureWays(const std::vector<std::string>& paths, SeenFolders& seen) {
    for (const auto& path : paths) SeenWay::measure(Paths::parentFolder(Paths::expand(path)), seen, false);
}

int64_t sizeAlong(const std::string& path, const SeenFolders& seen) {
    try {
        // Every component, the place's own included, must be as recorded.
        UniqueFd folder = SeenWay::open(path, seen);
        return Scanner::quickSize(folder.get(), path);
    } catch (const HoldRefused& refused) {
        if (refused.why == HoldFailure::unrecorded) return sizeByName(path);
        if (refused.why != HoldFailure::missing && refused.why != HoldFailure::link) return 0;
    }
    // No folder there: an item, measured as it stands in its folder.
    try {
        UniqueFd parent = SeenWay::open(Paths::parentFolder(path), seen);
        struct stat status {};
        const std::string name = Paths::lastComponent(path);
        if (::fstatat(parent.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(status.st_mode))
            return 0;
        SeenWay::checkItem(status, path, seen);
        return Files::allocatedBytes(status);
    } catch (const HoldRefused& refused) {
        return refused.why == HoldFailure::unrecorded ? sizeByName(path) : 0;
    }
}

SeenFolders wayOf(const SeenFolders& seen, const std::vector<std::string>& paths) {
    SeenFolders way;
    for (const auto& path : paths) SeenWay::copyWay(seen, Paths::expand(path), way);
    for (const auto& half : trashHalves()) SeenWay::copyWay(seen, half, way);
    return way;
}

}  // namespace SeenPlaces
