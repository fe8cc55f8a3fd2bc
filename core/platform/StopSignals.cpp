#include "platform/StopSignals.hpp"

#include <atomic>
#include <utility>

namespace StopSignals {

namespace {

/// Read by the handler: only lock-free atomics are safe there.
std::atomic<CancelToken*> catching{nullptr};
std::atomic<bool> came{false};
static_assert(std::atomic<CancelToken*>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

extern "C" void onStop(int) {
    came.store(true);
    if (CancelToken* token = catching.load()) token->cancel();
}

}  // namespace

Catch::Catch(CancelTokenPtr token) : token(std::move(token)) {
    came.store(false);
    catching.store(this->token.get());
    struct sigaction action {};
    action.sa_handler = onStop;
    sigemptyset(&action.sa_mask);
    // Calls the signal lands in go on as if it had not come: the cancel is
    // seen at the operation's next step, never as a failed read or write.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    // A signal the process was started to ignore (a job run with nohup)
    // stays ignored.
    for (auto [signal, earlier] : {std::pair{SIGINT, &interrupt}, {SIGTERM, &terminate}}) {
        ::sigaction(signal, &action, earlier);
        if (earlier->sa_handler == SIG_IGN) ::sigaction(signal, earlier, nullptr);
    }
}

Catch::~Catch() {
    ::sigaction(SIGINT, &interrupt, nullptr);
    ::sigaction(SIGTERM, &terminate, nullptr);
    catching.store(nullptr);
}

bool Catch::took() const { return came.load(); }

}  // namespace StopSignals
