// How a long operation of the tool or its server is stopped from outside:
// an interrupt (Ctrl-C) or a terminate request ends the step under way and
// leaves everything as it would be after a cancel, rather than killing the
// process between two steps that belong together.
#pragma once

#include <signal.h>

#include "base/CancelToken.hpp"

namespace StopSignals {

/// While one lives, SIGINT and SIGTERM cancel `token` instead of ending the
/// process. Each signal does so once: the next of its kind ends the process
/// as it would have without the catch, for whoever cannot wait. The signals'
/// earlier handling comes back when it ends. One at a time per process.
class Catch {
public:
    explicit Catch(CancelTokenPtr token);
    ~Catch();
    Catch(const Catch&) = delete;
    /// Whether a signal came while this catch lived: a server that took one
    /// stops once it has answered the call it was on.
    bool took() const;
    Catch& operator=(const Catch&) = delete;

private:
    CancelTokenPtr token;
    struct sigaction interrupt {};
    struct sigaction terminate {};
};

}  // namespace StopSignals
