#pragma once

#include <QWidget>
#include <memory>

class TSWGlobal;

// The window the program opens after a successful login and runs until it closes.
std::unique_ptr<QWidget> CreateMainWindow(TSWGlobal& session);
