#pragma once

// The inputs and outputs of a benchmark written for the Python baselines that scripts/bench
// runs right after: into $TROVEX_BENCH_DUMP when it is set, nowhere otherwise.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

namespace BenchDump {

inline QString Folder() {
    return qEnvironmentVariable("TROVEX_BENCH_DUMP");
}

inline bool Enabled() {
    return !Folder().isEmpty();
}

inline void Write(const QString& name, const QByteArray& bytes) {
    if (!Enabled())
        return;
    QDir().mkpath(Folder());
    QFile f(QDir(Folder()).filePath(name));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

inline void Copy(const QString& from, const QString& name) {
    QFile f(from);
    if (Enabled() && f.open(QIODevice::ReadOnly))
        Write(name, f.readAll());
}

} // namespace BenchDump
