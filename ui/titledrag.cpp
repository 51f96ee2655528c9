/*
 * Follows the left button over a title through three states. A press stores the pointer position
 * and its offset from the window's corner, enough movement tries the window manager's move, and if
 * that is refused further moves place the window by hand. Events must arrive in their natural
 * order, since moves count only after a press.
 */
#include "ui/titledrag.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

TTitleDrag::TTitleDrag()
    : TTitleDrag([](QWidget* window) {
          return window->windowHandle() != nullptr && window->windowHandle()->startSystemMove();
      }) {}

TTitleDrag::TTitleDrag(TSystemMove systemMove) : FSystemMove(std::move(systemMove)) {}

bool TTitleDrag::Handle(QWidget* window, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        FState = TState::Pressed;
        FPress = mouse->globalPosition().toPoint();
        FOffset = FPress - window->frameGeometry().topLeft();
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A move without the left button means the release was not seen here, so the drag is
        // dropped.
        if (FState == TState::Idle || !(mouse->buttons() & Qt::LeftButton)) {
            FState = TState::Idle;
            return false;
        }
        const QPoint at = mouse->globalPosition().toPoint();
        if (FState == TState::Pressed) {
            // Sideways and vertical distance are added: (2, 1) makes 3 and waits, (2, 2) makes 4
            // and starts.
            if ((at - FPress).manhattanLength() < Threshold)
                return true;
            if (FSystemMove && FSystemMove(window)) {
                FState = TState::Idle; // the window manager has the pointer now
                return true;
            }
            FState = TState::Dragging;
        }
        // Press at (110, 205) with the corner at (100, 200) gives the offset (10, 5); a pointer at
        // (150, 225) then puts the corner at (140, 220).
        window->move(at - FOffset);
        return true;
    }
    case QEvent::MouseButtonRelease:
        FState = TState::Idle;
        return false;
    default:
        return false;
    }
}
