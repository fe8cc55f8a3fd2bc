// The check of an offload's copy: where the copy lies, and whether each file
// below the source has an exact copy there, before the source may go and
// again, for what its stamps can't vouch for, after it went.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "backup/Archive.hpp"
#include "backup/Attributes.hpp"
#include "backup/Private.hpp"
#include "backup/SourceStamps.hpp"

namespace BackupEngine {

/// Where the copy of a source lies: the folder that is the copy of a folder,
/// or the one that holds the copy of a single file under `name`.
struct CopyPlace {
    TargetFolder folder;
    /// Empty for the copy of a folder.
    std::string name;
    /// Names the copy for the hooks.
    std::string path;
    /// Whether the destination takes names differing only in case for one.
    bool ignoringCase = false;
    /// What the destination keeps of a file's mode and attributes.
    Attributes::Holding holding;
};

/// What a check of a copy found.
struct CopyCheck {
    /// Every entry of the source was read.
    bool complete = true;
    /// Regular files, by device and inode, whose copy differs or is missing.
    std::set<std::pair<uint64_t, uint64_t>> differing;
    /// The copies found exact, each by its path below the target (empty for
    /// a single file's) and as it is at the destination: what the offload's
    /// record lists.
    std::vector<Archive::File> copies;

    /// Notes the copy `name` in `folder` as exact, with the identity of
    /// its source `sourceName` in `sourceFolder`.
    void noteCopy(int folder, const char* name, std::string below, int sourceFolder, const char* sourceName);

    bool passed() const { return complete && differing.empty(); }
};

/// The place of the copy of `source` (at `target`) below the destination's
/// folder `held`.
CopyPlace placeBelow(const TargetFolder& held, const std::string& source, bool isDirectory, const std::string& target,
                     bool ignoringCase);

/// The place of a copy at the path `target`.
CopyPlace placeAt(const std::string& target, bool isDirectory);

/// The local check of the whole source, stamping what it meets.
CopyCheck checkLocal(const std::string& source, const CopyPlace& copy, SourceStamps& stamps,
                     const CancelTokenPtr& cancel = nullptr);

/// The check of an offload's copy. A local check stamps the source as it
/// goes; rclone's stamps nothing, so the source was stamped before the copy
/// (`stampedBeforeCopy`): a file rewritten after it went up then shows after
/// the move. None when the copy cannot be checked at all.
CopyCheck checkCopy(const std::string& source, const BackupDestination& destination, const std::string& target,
                    const CopyPlace& copy, SourceStamps& stamps, bool stampedBeforeCopy, const CancelTokenPtr& cancel);

/// The second look, after the move, at the files whose stamps cannot prove
/// them unchanged: compared with their copies at `copy` (which outlives the
/// look) as the check compared them. For rclone's check the stamps taken
/// before the copy answer alone.
SourceStamps::SameAsChecked recheck(const std::string& source, const BackupDestination& destination,
                                    const CopyPlace& copy);

}  // namespace BackupEngine
