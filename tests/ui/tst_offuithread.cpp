#include "ui/offuithread.h"

#include <QLabel>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <memory>

class TstOffUiThread : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The work runs elsewhere while the window keeps handling events; done follows on the
    // UI thread with what the work left.
    void DoneRunsOnTheUiThreadAfterTheWork() {
        QLabel window;
        window.show();
        QSemaphore gate;
        auto result = std::make_shared<int>(0);
        QThread* workThread = nullptr;
        QThread* doneThread = nullptr;
        int doneCalls = 0;
        RunOffUiThread(
            &window,
            [&gate, &workThread, result] {
                workThread = QThread::currentThread();
                gate.acquire(); // held until the UI thread has run a timer
                *result = 42;
            },
            [&, result] {
                doneThread = QThread::currentThread();
                window.setText(QString::number(*result));
                ++doneCalls;
            });
        bool timerRan = false;
        QTimer::singleShot(0, &window, [&] {
            timerRan = true;
            gate.release();
        });
        QTRY_COMPARE_WITH_TIMEOUT(doneCalls, 1, 20000);
        QVERIFY(timerRan);
        QVERIFY(workThread != nullptr && workThread != QThread::currentThread());
        QCOMPARE(doneThread, QThread::currentThread());
        QCOMPARE(window.text(), QStringLiteral("42"));
        QTRY_COMPARE_WITH_TIMEOUT(OffUiThreadJobs(), 0, 20000);
    }

    // The receiver goes while the work runs: the work finishes, done is dropped.
    void NothingIsDeliveredToADestroyedReceiver() {
        QSemaphore gate;
        std::atomic<bool> workEnded{false};
        bool doneCalled = false;
        auto window = std::make_unique<QLabel>();
        RunOffUiThread(
            window.get(),
            [&gate, &workEnded] {
                gate.acquire();
                workEnded = true;
            },
            [&] {
                doneCalled = true;
                window->setText(QStringLiteral("late"));
            });
        window.reset();
        gate.release();
        QTRY_VERIFY_WITH_TIMEOUT(workEnded.load() && OffUiThreadJobs() == 0, 20000);
        QCoreApplication::processEvents();
        QVERIFY(!doneCalled);
    }

    // Several jobs at once each deliver their own answer once.
    void JobsRunSideBySide() {
        QObject receiver;
        int sum = 0;
        for (int i = 1; i <= 4; ++i) {
            auto value = std::make_shared<int>(0);
            RunOffUiThread(
                &receiver, [value, i] { *value = i; }, [&sum, value] { sum += *value; });
        }
        QTRY_COMPARE_WITH_TIMEOUT(sum, 10, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(OffUiThreadJobs(), 0, 20000);
    }
};

QTEST_MAIN(TstOffUiThread)
#include "tst_offuithread.moc"
