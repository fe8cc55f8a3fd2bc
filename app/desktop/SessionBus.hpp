// Whether the desktop's session bus is there to talk to, asked before Qt
// starts (Qt's own D-Bus connection needs a running application). A plugin
// that talks to a bus that never answers waits on calls that fail and keeps
// what they allocated, so the window only takes one where the bus answers.
#pragma once

#include <chrono>
#include <string>

namespace SessionBus {

/// Whether a bus named by `address` (a D-Bus address list, as
/// DBUS_SESSION_BUS_ADDRESS gives it) answers: the first of its Unix socket
/// entries ("unix:path=", "unix:abstract=") that takes a connection accepts
/// this user's EXTERNAL authentication. Other transports, and entries a bus
/// only listens on, count as none answering. Returns within `bound` in all,
/// whatever the other end does.
bool answers(const std::string& address, std::chrono::milliseconds bound);

}  // namespace SessionBus
