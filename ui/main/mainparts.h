#pragma once

#include "ui/main/mainwindow.h"

class TSWGlobal;

// The parts of the program's main window: the peers and customers areas over the session's
// account database, and the password change, about and feedback dialogs.
TMainParts ProgramMainParts(TSWGlobal& session);
