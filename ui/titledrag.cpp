#include "ui/titledrag.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

bool TTitleDrag::Handle(QWidget* window, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        if (window->windowHandle() != nullptr && window->windowHandle()->startSystemMove())
            return true;
        FDragging = true;
        FOffset = mouse->globalPosition().toPoint() - window->frameGeometry().topLeft();
        return true;
    }
    case QEvent::MouseMove:
        if (!FDragging)
            return false;
        window->move(static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - FOffset);
        return true;
    case QEvent::MouseButtonRelease:
        FDragging = false;
        return false;
    default:
        return false;
    }
}
