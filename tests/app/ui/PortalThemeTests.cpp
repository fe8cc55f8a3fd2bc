// The desktop portal's theme is taken only from a session bus that answers:
// a real bus (dbus-daemon) against addresses that lead nowhere or to a socket
// that never answers, which would leave the window talking to nobody.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "Support.hpp"
#include "TestSupport.hpp"
#include "base/UniqueFd.hpp"
#include "desktop/Desktop.hpp"

using namespace testing_support;

namespace {

/// A session bus of the test's own at `address`, listening once this returns.
struct OwnBus {
    Shell::Started daemon;
    explicit OwnBus(const std::string& address) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) return;
        daemon = Shell::start(*Shell::which("dbus-daemon"),
                              {"--session", "--nofork", "--nopidfile", "--address=" + address, "--print-address"},
                              ends[1], -1);
        ::close(ends[1]);
        // It prints its address once it listens.
        char c = 0;
        while (::read(ends[0], &c, 1) == 1 && c != '\n') {
        }
        ::close(ends[0]);
    }
    ~OwnBus() {
        if (daemon.pid <= 0) return;
        ::kill(-daemon.pid, SIGTERM);
        ::waitpid(daemon.pid, nullptr, 0);
    }
};

TEST(Desktop, TakesThePortalThemeOnlyFromASessionBusThatAnswers) {
    if (!Shell::which("dbus-daemon")) GTEST_SKIP() << "dbus-daemon is not installed (scripts/setup installs it)";
    TempDir dir;
    // A name the address escapes, as a bus address must.
    fs::create_directories(dir.path() / "own bus");
    const std::string answering = "unix:path=" + dir.path().string() + "/own%20bus/socket";
    OwnBus bus(answering);
    // Takes connections into its queue and never reads them.
    const fs::path silentPath = dir.path() / "silent";
    UniqueFd silent(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un name{};
    name.sun_family = AF_UNIX;
    std::strncpy(name.sun_path, silentPath.c_str(), sizeof name.sun_path - 1);
    ASSERT_EQ(::bind(silent.get(), reinterpret_cast<sockaddr*>(&name), sizeof name), 0);
    ASSERT_EQ(::listen(silent.get(), 4), 0);
    const std::string missing = "unix:path=" + (dir.path() / "gone").string();

    const fs::path service = sealedRoot() / "usr/share/dbus-1/services/org.freedesktop.portal.Desktop.service";
    struct Case {
        std::string address;
        bool installed, taken;
    };
    const Case cases[] = {
        {answering, true, true},
        {answering, false, false},
        {missing + ";" + answering, true, true},
        {missing, true, false},
        {"unix:path=" + silentPath.string(), true, false},
    };
    for (const Case& c : cases) {
        if (c.installed)
            writeText(service, "[D-BUS Service]\n");
        else
            fs::remove(service);
        ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", c.address);
        ScopedEnv theme("QT_QPA_PLATFORMTHEME", std::nullopt);
        Desktop::preferPortalDialogs();
        EXPECT_EQ(Platform::environment("QT_QPA_PLATFORMTHEME") == "xdgdesktopportal", c.taken)
            << c.address << " " << c.installed;
    }
    fs::remove_all(sealedRoot() / "usr");
}

}  // namespace
