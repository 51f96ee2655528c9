#pragma once

#include <QString>

// Where the program folder is and what a new one is seeded with.
namespace AppPath {

// The folder of shipped read-only files: TROVEX_SHARE when set, else the install's share
// folder next to the executable, else the build tree's.
QString ShareDir();

// Copies every shipped file that the folder lacks; existing files are never overwritten.
bool SeedProgramFolder(const QString& folder, const QString& shareDir);

// Resolves the program folder from the environment and the executable's place.
QString Resolve();

} // namespace AppPath
