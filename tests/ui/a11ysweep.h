#pragma once

#include <QAccessible>
#include <QAccessibleInterface>
#include <QStringList>
#include <QWidget>

// The controls below root that take the focus by Tab but say no name to a screen reader
// (through Qt's accessibility interface, which AT-SPI reads): "class/objectName" each.
// A control's inner parts that hand the focus on (a combo's line edit) are spoken with it.
inline QStringList UnnamedFocusable(QWidget* root) {
    QStringList missing;
    const auto widgets = root->findChildren<QWidget*>();
    for (QWidget* w : widgets) {
        // Popups (a combo's list) are windows of their own, spoken when they open.
        if ((w->focusPolicy() & Qt::TabFocus) == 0 || w->focusProxy() != nullptr ||
            w->window() != root->window())
            continue;
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        if (a == nullptr || a->text(QAccessible::Name).trimmed().isEmpty())
            missing.append(QString::fromLatin1(w->metaObject()->className()) + QLatin1Char('/') +
                           w->objectName() + QLatin1Char('/') +
                           (w->parentWidget() ? w->parentWidget()->objectName() : QString()));
    }
    return missing;
}
