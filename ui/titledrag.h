#pragma once

#include <QPoint>

class QEvent;
class QWidget;

// Moves a frameless window by its title: the window manager moves it where it can
// (QWindow::startSystemMove, X11 and Wayland), by hand where it cannot.
class TTitleDrag {
public:
    // Handles a mouse event that arrived on the title; true when it was used.
    bool Handle(QWidget* window, QEvent* event);
    void Cancel() { FDragging = false; }

private:
    bool FDragging = false;
    QPoint FOffset;
};
