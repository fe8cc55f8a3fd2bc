// How a long operation learns that whoever started it wants it stopped.
#pragma once

#include <atomic>
#include <memory>

/// A cooperative cancel flag shared between an operation and whoever may stop
/// it. It only ever goes from live to cancelled. Lock-free, so a signal
/// handler may cancel it.
class CancelToken {
public:
    void cancel() { cancelled.store(true); }
    bool isCancelled() const { return cancelled.load(); }

private:
    static_assert(std::atomic<bool>::is_always_lock_free);
    std::atomic<bool> cancelled{false};
};
using CancelTokenPtr = std::shared_ptr<CancelToken>;

inline bool isCancelled(const CancelTokenPtr& token) { return token && token->isCancelled(); }
