// The offload's record as it moves on, and the destinations an offload
// refuses: the record is renamed as the move of the source begins and once
// it ended, and withdrawn when the source stays, each through the folder the
// offload holds or through rclone.
#include <sys/stat.h>

#include "backup/Archive.hpp"
#include "backup/Private.hpp"
#include "config/Rclone.hpp"
#include "platform/Mounts.hpp"
#include "text/Localization.hpp"

namespace BackupEngine {

std::string markArchive(const BackupDestination& destination, const std::optional<TargetFolder>& held,
                        const std::string& record, Archive::Stage stage) {
    if (destination.rcloneRemote) {
        auto program = Rclone::executable();
        if (!program)
            throw OstrevaneError(L("未找到 rclone。安装: sudo apt install rclone,然后运行 rclone config 添加网盘。"));
        return Archive::Remote::mark(*program, record, stage);
    }
    if (!held || !held->fd.valid()) throw OstrevaneError(describe(held ? held->error : EBADF));
    return Archive::mark(held->fd.get(), record, stage);
}

void withdrawArchive(const BackupDestination& destination, const std::optional<TargetFolder>& held,
                     const std::string& record, OffloadReport& result) {
    std::optional<std::string> failure;
    if (!destination.rcloneRemote)
        failure = held ? Archive::withdraw(held->fd.get(), record) : describe(EBADF);
    else if (auto program = Rclone::executable())
        failure = Archive::Remote::withdraw(*program, record);
    else
        failure = L("未找到 rclone。安装: sudo apt install rclone,然后运行 rclone config 添加网盘。");
    if (!failure) return;
    const std::string said = L("归档记录 %@ 未能撤回(%@),可以手动删除它。", DisplayText::path(record), *failure);
    result.message += said;
    // Said wherever the local files' fate is told apart from the summary.
    if (!result.localFiles.empty()) result.localFiles += said;
}

// The mount table can't tell rclone's cache mode: a mount without a cache is
// refused too, and an rclone destination serves the same remote.
std::optional<std::string> destinationRefusal(const std::string& path, const TargetFolder& held) {
    const auto table = Mounts::readTable();
    if (!table || !held.fd.valid()) return std::nullopt;
    const auto mounts = Mounts::parse(*table);
    const Mounts::Mount* mount = Mounts::holdingFolder(mounts, held.fd.get());
    if (!mount || mount->fsType != "fuse.rclone") return std::nullopt;
    return L(
        "不能归档到 %@:它在 rclone 挂载(%@)上,写入的内容先留在本地缓存里,之后才上传,归档的校验只能读到缓存。"
        "备份到这里仍然可以;要归档,请把同一个网盘作为 rclone 目的地,归档会在网盘上校验副本。",
        DisplayText::path(path), mount->source);
}

}  // namespace BackupEngine
