#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

// SIGINT and SIGTERM while a command crawls: the first one asks the crawl to stop, so the
// command can still write and save what it found; a second one ends the program at once.
// One object at a time; the default handling comes back when it is destroyed.
class TStopSignals : public QObject {
    Q_OBJECT
public:
    TStopSignals();
    ~TStopSignals() override;

    // The signal that arrived (SIGINT, SIGTERM), 0 when none.
    int Caught() const;
    // 128 + the signal, as a shell reports a program ended by it.
    int ExitCode() const { return 128 + Caught(); }
    const char* Name() const;

Q_SIGNALS:
    // On this object's thread, once, when the first signal arrives.
    void StopRequested();

private:
    std::unique_ptr<QSocketNotifier> FNotifier;
};
