#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

class QIODevice;

// Writes a compound file (version 3, 512-byte sectors) holding the given streams in its
// root storage. Streams below 4096 bytes go to the mini stream, as readers expect.
namespace CompoundFile {

struct Stream {
    QString name; // at most 31 UTF-16 units
    QByteArray data;
};

// The whole file; false (and nothing sensible written) when a name is too long or the
// device fails.
bool Write(const QVector<Stream>& streams, QIODevice& out);

} // namespace CompoundFile
