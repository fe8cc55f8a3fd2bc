#include "desktop/SessionBus.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <optional>
#include <string_view>

#include "base/UniqueFd.hpp"

namespace SessionBus {

namespace {

using Clock = std::chrono::steady_clock;

/// A value of a D-Bus address, its "%xx" escapes decoded; none when an escape is malformed.
std::optional<std::string> unescaped(std::string_view value) {
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '%') {
            out += value[i];
            continue;
        }
        if (i + 2 >= value.size()) return std::nullopt;
        unsigned byte = 0;
        for (char c : value.substr(i + 1, 2)) {
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0) return std::nullopt;
            byte = byte * 16 + static_cast<unsigned>(digit);
        }
        out += static_cast<char>(byte);
        i += 2;
    }
    return out;
}

struct SocketAddress {
    sockaddr_un address{};
    socklen_t length = 0;
};

/// Where one entry of an address list connects: "unix:path=…" or
/// "unix:abstract=…"; none for other transports, for the entries a bus only
/// listens on (dir, tmpdir, runtime) and for names too long for a socket.
std::optional<SocketAddress> socketOf(std::string_view entry) {
    constexpr std::string_view transport = "unix:";
    if (!entry.starts_with(transport)) return std::nullopt;
    entry.remove_prefix(transport.size());
    while (!entry.empty()) {
        const size_t comma = entry.find(',');
        const std::string_view pair = entry.substr(0, comma);
        entry = comma == std::string_view::npos ? std::string_view() : entry.substr(comma + 1);
        const size_t equals = pair.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = pair.substr(0, equals);
        if (key != "path" && key != "abstract") continue;
        const std::optional<std::string> name = unescaped(pair.substr(equals + 1));
        SocketAddress socket;
        socket.address.sun_family = AF_UNIX;
        // A path ends in a zero byte; an abstract name starts after one, and
        // its length says where it ends: either takes one byte more than the name.
        if (!name || name->empty() || name->size() + 1 > sizeof socket.address.sun_path) return std::nullopt;
        std::memcpy(socket.address.sun_path + (key == "abstract" ? 1 : 0), name->data(), name->size());
        socket.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name->size() + 1);
        return socket;
    }
    return std::nullopt;
}

/// Whether the bus on the connected socket `fd` accepts this user's EXTERNAL
/// authentication ("OK <guid>") before `deadline`.
bool authenticates(int fd, Clock::time_point deadline) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string request(1, '\0');
    request += "AUTH EXTERNAL ";
    for (char digit : std::to_string(::getuid())) {
        request += hex[static_cast<unsigned char>(digit) >> 4];
        request += hex[static_cast<unsigned char>(digit) & 15];
    }
    request += "\r\n";
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) return false;
    std::string reply;
    while (reply.find("\r\n") == std::string::npos && reply.size() < 512) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd readable{fd, POLLIN, 0};
        if (left <= 0 || ::poll(&readable, 1, static_cast<int>(left)) <= 0) return false;
        char buffer[256];
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) return false;
        reply.append(buffer, static_cast<size_t>(got));
    }
    return reply.starts_with("OK ");
}

}  // namespace

bool answers(const std::string& address, std::chrono::milliseconds bound) {
    const Clock::time_point deadline = Clock::now() + bound;
    std::string_view entries = address;
    while (!entries.empty()) {
        const size_t semicolon = entries.find(';');
        const std::string_view entry = entries.substr(0, semicolon);
        entries = semicolon == std::string_view::npos ? std::string_view() : entries.substr(semicolon + 1);
        const std::optional<SocketAddress> socket = socketOf(entry);
        if (!socket) continue;
        // Not blocking: a bus whose queue is full is one that doesn't answer now.
        UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (!fd.valid() ||
            ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&socket->address), socket->length) != 0)
            continue;
        // The first bus that takes the connection is the one a client would use.
        return authenticates(fd.get(), deadline);
    }
    return false;
}

}  // namespace SessionBus
