#pragma once

#include <QObject>
#include <functional>

// Runs `work` on a thread of its own, then `done` on the receiver's thread (the UI thread)
// once work has returned, unless the receiver has been destroyed by then: `done` is dropped
// with it. Nothing waits for the work, so the window keeps painting and closing it never
// blocks. `work` must therefore not touch the receiver: it works on copies and hands its
// result to `done` through state both share (a std::shared_ptr). Called on the receiver's
// thread. Work still running when the application object goes is waited for then.
void RunOffUiThread(QObject* receiver, std::function<void()> work, std::function<void()> done);

// Jobs started by RunOffUiThread that have not been cleaned up yet (tests).
int OffUiThreadJobs();
