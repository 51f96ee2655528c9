#pragma once

#include <QString>
#include <functional>

class QFileDevice;
class QSaveFile;

// Replacing a file through QSaveFile. Qt 6.4's commit() drops a failure of its final flush:
// on a full disk a small file's bytes never reach it, yet commit() says true and the target
// is replaced by an empty or cut file. Commit flushes and syncs first and checks each step.
namespace SaveFile {

// Flushes, syncs and commits. On any failure the target stays as it was, the temporary
// file is dropped and error holds the system's reason (FailureText).
bool Commit(QSaveFile& file, QString* error = nullptr);

// The reason of a device's last failure as the user should read it: a full disk says so and
// names the folder, followed by the system's text ("No space left on device").
QString FailureText(const QFileDevice& file);

// "<folder> 所在的磁盘已满（why）".
QString DiskFullText(const QString& folder, const QString& why);
// Whether the disk of that folder has (next to) no room left.
bool IsDiskFull(const QString& folder);

// Creates the folder and its missing parents; false with why set to the system's reason
// for the first one that cannot be made ("Read-only file system", "Not a directory").
bool MakeFolder(const QString& folder, QString* why);
// Why nothing can be written into the folder (the system's reason, or a full disk); empty
// when it can.
QString FolderProblem(const QString& folder);

// Test seam: called with the target's path just before the commit; a non-empty answer is
// taken as the write failure's reason. Returns the previous handler.
using TFaultHandler = std::function<QString(const QString& path)>;
TFaultHandler SetFaultHandler(TFaultHandler handler);

} // namespace SaveFile
