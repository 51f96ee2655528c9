/*
 * Carries SIGINT and SIGTERM from the signal handler to the Qt event loop. The handler notes the
 * signal in gCaught and writes a byte into a pipe; the notifier then wakes, drains the pipe and
 * emits StopRequested. The handler can reach only globals, which is why two objects cannot
 * coexist.
 */
#include "app/cli/stopsignals.h"

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

std::atomic<int> gCaught{0};
int gPipe[2] = {-1, -1};

extern "C" void OnStopSignal(int sig) {
    int expected = 0;
    // Succeeds only while gCaught is 0. A second SIGINT (2) therefore exits with 130, through
    // _exit because exit is not allowed in a handler.
    if (!gCaught.compare_exchange_strong(expected, sig))
        _exit(128 + sig); // the second one: at once
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(gPipe[1], &byte, 1);
}

void Handle(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

} // namespace

TStopSignals::TStopSignals() {
    gCaught = 0;
    if (pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    FNotifier = std::make_unique<QSocketNotifier>(gPipe[0], QSocketNotifier::Read);
    connect(FNotifier.get(), &QSocketNotifier::activated, this, [this] {
        char buffer[16];
        while (read(gPipe[0], buffer, sizeof buffer) > 0) {
        }
        FNotifier->setEnabled(false);
        Q_EMIT StopRequested();
    });
    Handle(OnStopSignal);
}

TStopSignals::~TStopSignals() {
    // Default handling returns before the pipe closes, so the handler cannot write to a closed
    // descriptor.
    Handle(SIG_DFL);
    FNotifier.reset();
    for (int& fd : gPipe)
        if (fd >= 0) {
            close(fd);
            fd = -1;
        }
}

int TStopSignals::Caught() const {
    return gCaught.load();
}

const char* TStopSignals::Name() const {
    return Caught() == SIGTERM ? "SIGTERM" : "SIGINT";
}
