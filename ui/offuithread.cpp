#include "ui/offuithread.h"

#include <QCoreApplication>
#include <QThread>
#include <set>

namespace {

// The jobs' threads not yet freed; touched on the UI thread only.
std::set<QThread*>& Running() {
    static std::set<QThread*> running;
    return running;
}

// Before the application object goes, no job may still run: its thread would outlive Qt.
void WaitForJobs() {
    const std::set<QThread*> left = std::exchange(Running(), {});
    for (QThread* thread : left) {
        thread->wait();
        delete thread;
    }
}

void WatchApplication() {
    // The post routines of an application object run once, as it goes.
    static QCoreApplication* watched = nullptr;
    if (watched == QCoreApplication::instance())
        return;
    watched = QCoreApplication::instance();
    qAddPostRoutine([] {
        WaitForJobs();
        watched = nullptr;
    });
}

} // namespace

void RunOffUiThread(QObject* receiver, std::function<void()> work, std::function<void()> done) {
    WatchApplication();
    QThread* thread = QThread::create(std::move(work));
    Running().insert(thread);
    // Queued to the receiver's thread; a receiver destroyed meanwhile takes the call with it.
    if (done)
        QObject::connect(thread, &QThread::finished, receiver, std::move(done));
    QObject::connect(thread, &QThread::finished, thread, [thread] {
        if (Running().erase(thread) > 0) {
            thread->wait();
            thread->deleteLater();
        }
    });
    thread->start();
}

int OffUiThreadJobs() {
    return static_cast<int>(Running().size());
}
