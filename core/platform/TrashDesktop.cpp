// Emptying the Trash through the desktop, for when the tool can't list it.
#include "base/Paths.hpp"
#include "platform/HomeFolder.hpp"
#include "platform/ProgramSearch.hpp"
#include "platform/Trash.hpp"

namespace Trash {

Shell::Output emptyThroughDesktop() {
    constexpr double timeout = 300;
    // A missing gio fails to start, which reports like any other failure.
    auto found = Shell::systemProgram("gio");
    if (!found) found = Shell::which("gio");
    const std::string gio = found.value_or("/usr/bin/gio");
    if (!Paths::homeIsOverridden()) return Hooks::active().run(gio, {"trash", "--empty"}, timeout);
    // gio hands the work to the desktop's file-system daemon, which finds the
    // trash from its own HOME and XDG_DATA_HOME, not from ours: through the
    // running session it would empty the user's real Trash. A private
    // session starts a daemon that sees the engine's home (and keeps its
    // sockets there rather than beside the real daemon's), so the trash the
    // engine lists is the one emptied. Without dbus-run-session this fails to
    // start and is reported like any other failure.
    auto session = Shell::systemProgram("dbus-run-session");
    return Hooks::active().run(
        "/usr/bin/env",
        {"-u", "XDG_DATA_HOME", "-u", "XDG_RUNTIME_DIR", "-u", "DBUS_SESSION_BUS_ADDRESS", "HOME=" + Paths::home(),
         session.value_or("/usr/bin/dbus-run-session"), "--", gio, "trash", "--empty"},
        timeout);
}

}  // namespace Trash
