/*
 * Binds each replaceable engine call to the real scanner, cleaner, backup engine, config store and
 * platform services, and supplies the free-space sum and the helper that appends the home Trash.
 * `live()` fills every member with a capture-free lambda or, for `measure`, a plain function.
 * `backup` and `offload` run DestinationGuard::check before reaching the engine, and
 * `applySuggestion` hands the cleaner DestinationGuard::keep as its limits. `startupNotices`
 * gathers the stored-file notices in a fixed order: unreadable configuration, refused cache
 * folder, settings file kept aside.
 */
#include "model/AppEngine.hpp"

#include "platform/Trash.hpp"

#include <sys/stat.h>

#include <set>

#include "OwnFolders.hpp"
#include "Service.hpp"
#include "base/DisplayText.hpp"
#include "clean/DestinationGuard.hpp"
#include "clean/SeenPlaces.hpp"
#include "clean/Suggestions.hpp"
#include "config/PlaceRecords.hpp"
#include "model/TreeRemeasure.hpp"
#include "platform/Platform.hpp"
#include "text/Localization.hpp"

namespace {
/// Each file system counted once, told apart by its device number; a path
/// that cannot be examined is measured on its own.
int64_t freeBytesOf(const std::vector<std::string>& paths) {
    // Device numbers already counted; a later path on one of these devices adds nothing.
    std::set<dev_t> seen;
    int64_t total = 0;
    for (const std::string& path : paths) {
        struct stat status {};
        // Example: "/home/a" and "/home/b" on one device and "/mnt/x" on another: "/home/b" is
        // skipped because its st_dev is already in the set, so the total is the home volume's free
        // bytes plus those of /mnt/x. When stat fails, the device check is passed over and the
        // path is measured on its own, even if it lies on a device already counted.
        if (::stat(path.c_str(), &status) == 0 && !seen.insert(status.st_dev).second) continue;
        // A path whose volume info cannot be read adds 0 to the total.
        if (auto volume = Volumes::info(path)) total += volume->freeBytes;
    }
    return total;
}
}  // namespace

AppEngine AppEngine::live() {
    AppEngine engine;
    engine.volumes = [] { return Volumes::list(); };
    engine.fullDiskAccess = [] { return Service::hasFullDiskAccess(); };
    engine.loadConfig = [] { return ConfigStore::load(); };
    engine.loadHistory = [] { return BackupHistory::read(); };
    engine.discoverDestinations = [](bool includeRclone) { return Destinations::discover(includeRclone); };
    engine.cachedScan = [](const std::string& path, double maxAge) { return ScanStore::cached(path, maxAge); };
    engine.scan = [](const std::string& path, double maxAge, bool refresh, const CancelTokenPtr& cancel,
                     const ScanProgressHandler& progress) {
        // The scan options come from SeenPlaces for this very path; the rest of ScanStore::scan's
        // answer is dropped and only its result is returned.
        return ScanStore::scan(path, SeenPlaces::scanOptions(path), maxAge, refresh, cancel, progress).result;
    };
    engine.storeScan = [](const ScanResult& result, const std::string& path) { ScanStore::store(result, path); };
    engine.analyze = [](const std::shared_ptr<const ScanResult>& scan,
                        const std::vector<BackupDestination>& destinations,
                        Date now) { return SuggestionEngine::analyze(scan.get(), destinations, now); };
    engine.now = [] { return std::chrono::system_clock::now(); };
    engine.homeTrash = [] { return Trash::homeTrash(); };
    engine.placeRefusal = [](const std::string& path) { return Cleaner::refusalOfPlace(path); };
    engine.measure = TreeRemeasure::measureOnDisk;
    engine.applySuggestion = [](const Suggestion& suggestion, bool dryRun) {
        Cleaner::ApplyLimits limits;
        // The cleaner is held to DestinationGuard's keep list, read anew on each call.
        limits.keep = DestinationGuard::keep();
        return Cleaner::apply(suggestion, dryRun, limits);
    };
    engine.trash = [](const std::vector<std::string>& paths, bool dryRun, const Cleaner::ShownItems& shown) {
        return Cleaner::trash(paths, dryRun, &shown);
    };
    engine.emptyTrash = [] { return Cleaner::emptyTrash(); };
    engine.evict = [](const std::string& path) { return BackupEngine::evict(path); };
    engine.freeBytes = [](const std::vector<std::string>& paths) { return freeBytesOf(paths); };
    engine.runPlan = [](const BackupPlan& plan, bool dryRun, const CancelTokenPtr& cancel,
                        const BackupProgressHandler& progress) {
        return Service::runPlan(plan, dryRun, cancel, progress);
    };
    engine.backup = [](const std::string& source, const BackupDestination& destination, const BackupOptions& options,
                       const CancelTokenPtr& cancel, const BackupProgressHandler& progress) {
        // The guard runs first, so BackupEngine::run is reached only after the check has returned.
        DestinationGuard::check(destination);
        return BackupEngine::run(source, destination, options, cancel, progress);
    };
    engine.offload = [](const std::string& source, const BackupDestination& destination, bool dryRun,
                        const CancelTokenPtr& cancel, const BackupProgressHandler& progress) {
        // The same guard as for `backup`, before any offload work.
        DestinationGuard::check(destination);
        return BackupEngine::offload(source, destination, dryRun, cancel, progress);
    };
    engine.updateConfig = [](const std::function<void(AppConfig&)>& change) { ConfigStore::updateOrThrow(change); };
    engine.destinationRefusal = [](const std::string& folder) { return DestinationGuard::refusal(folder); };
    engine.rememberDestination = [](const std::string& folder) { PlaceRecords::rememberDestination(folder); };
    engine.rememberPlanSource = [](const std::string& planId, const std::string& source) {
        PlaceRecords::rememberPlanSource(planId, source);
    };
    engine.startupNotices = [] {
        std::vector<std::string> notices;
        if (auto notice = ConfigStore::unreadableNotice()) notices.push_back(*notice);
        // The cache folder is checked with OwnFolders::refusal; a refusal becomes a notice of its
        // own.
        if (auto refusal = OwnFolders::refusal(Paths::cacheFolder().string())) notices.push_back(*refusal);
        if (auto kept = UserDefaults::keptAside())
            notices.push_back(L("设置文件无法读取,原内容已保留在 %@。", DisplayText::path(Paths::abbreviate(*kept))));
        return notices;
    };
    return engine;
}

std::vector<std::string> withTrash(std::vector<std::string> paths, const AppEngine& engine) {
    // The Trash goes last, after the given paths; with no `homeTrash` hook the list comes back
    // unchanged.
    if (engine.homeTrash) paths.push_back(engine.homeTrash());
    return paths;
}
