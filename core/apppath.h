#pragma once

#include <QString>

// Where the program folder is and what a new one is seeded with.
namespace AppPath {

// Names the program for Qt (application and organization "Trovex") so that every entry
// finds the same settings; call it before anything resolves a folder.
void NameProgram();

// The folder of shipped read-only files: TROVEX_SHARE when set, else the install's share
// folder next to the executable, else, for a program run from its build tree, that tree's.
QString ShareDir();

// The file in a program folder that records what was shipped into it (sha256sum format).
inline constexpr const char* kManifestName = "shipped.sha256";

// Brings the shipped files into a folder: a missing one is copied; one the user has not
// changed since it was shipped is replaced by the new one; one the user changed is kept and
// the new one is put beside it as NAME.new. system.ini is never replaced.
bool SeedProgramFolder(const QString& folder, const QString& shareDir);

// The per-user program folder: $XDG_DATA_HOME/Trovex/Trovex (~/.local/share/Trovex/Trovex).
QString UserFolder();

// Moves what the desktop program's older rule left in $XDG_DATA_HOME/Trovex into the
// per-user folder, so that no account is lost. Returns the folder to use: the per-user one,
// or the old one read in place when it cannot be moved.
QString AdoptOldFolder(const QString& oldFolder, const QString& folder);

// Resolves the program folder from the environment and the executable's place.
QString Resolve();

} // namespace AppPath
