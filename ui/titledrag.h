#pragma once

#include <QPoint>
#include <functional>

class QEvent;
class QWidget;

// Moves a frameless window by its title: the window manager moves it where it can
// (QWindow::startSystemMove, X11 and Wayland), by hand where it cannot. The move starts only
// once the pointer has gone a few pixels with the button down: a system move takes the
// pointer, so one started on the press would swallow the title's double-click.
class TTitleDrag {
public:
    // Pixels (Manhattan length) the pointer moves before the move starts.
    static constexpr int Threshold = 4;
    // Starts the window manager's move; false where there is none.
    using TSystemMove = std::function<bool(QWidget* window)>;

    TTitleDrag();
    explicit TTitleDrag(TSystemMove systemMove);

    // Handles a mouse event that arrived on the title; true when it was used.
    bool Handle(QWidget* window, QEvent* event);
    void Cancel() { FState = TState::Idle; }

private:
    enum class TState { Idle, Pressed, Dragging };
    TSystemMove FSystemMove;
    TState FState = TState::Idle;
    QPoint FPress;  // global position of the press
    QPoint FOffset; // from the window's corner to the press
};
