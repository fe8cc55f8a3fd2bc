// Backup destinations as the backup and offload tests use them: available
// from the start, named as the user would see them.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "backup/Backup.hpp"
#include "base/CancelToken.hpp"
#include "base/ScopedHooks.hpp"
#include "config/Destinations.hpp"

namespace testing_support {

/// The available folder destination "folder:<name>" at `path`.
inline BackupDestination folderDestination(const std::filesystem::path& path, const std::string& name = "Drive",
                                           DestinationKind kind = DestinationKind::folder) {
    BackupDestination destination;
    destination.id = "folder:" + name;
    destination.kind = kind;
    destination.name = name;
    destination.path = path.string();
    destination.available = true;
    return destination;
}

/// The available destination of the rclone remote `remote` ("name:").
inline BackupDestination rcloneDestination(const std::string& remote) {
    BackupDestination destination;
    destination.id = "rclone:" + remote.substr(0, remote.size() - 1);
    destination.kind = DestinationKind::rclone;
    destination.name = "rclone · " + remote.substr(0, remote.size() - 1);
    destination.rcloneRemote = remote;
    destination.available = true;
    return destination;
}

/// Offloads `source` as a kill between its record and its move leaves it: the
/// source stays, and the offload's record, kept aside in `aside` once the
/// check passed, is back in `records`. Whether the offload left its source.
inline bool offloadStoppedBeforeItsMove(const std::filesystem::path& source, const BackupDestination& destination,
                                        const std::filesystem::path& records, const std::filesystem::path& aside) {
    auto cancel = std::make_shared<CancelToken>();
    ScopedHooks<Backup::Hooks> killed;
    killed->afterCheck = [&] {
        std::filesystem::copy(records, aside);
        cancel->cancel();
    };
    const bool stayed = !BackupEngine::offload(source.string(), destination, false, cancel).sourceTrashed;
    std::filesystem::copy(aside, records);
    return stayed;
}

}  // namespace testing_support
