/*
 * Shows a hint inside an entry by writing it as the entry's real text, so FTag, not the text,
 * tells the hint (0) from the user's input (1). The helper registers itself on the control through
 * a dynamic property and watches it with an event filter. Focus events lead to Enter and Leave;
 * style and palette events lead back to SetGrey, which puts back the colour last asked for, kept
 * in FGrey.
 */
#include "ui/placeholder.h"

#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPalette>

namespace {
const char* const kProperty = "trovexPlaceholder";
}

TPlaceholder::TPlaceholder(QWidget* control, const QString& hint)
    : QObject(control), FControl(control), FHint(hint) {
    // Stored as a QObject pointer because Of reads back exactly that type; on a control without a
    // helper the property is missing and Of ends up with null.
    control->setProperty(kProperty, QVariant::fromValue<QObject*>(this));
    control->installEventFilter(this);
    // The hint says what the entry is for, also to a screen reader.
    if (control->accessibleName().isEmpty())
        control->setAccessibleName(hint);
    // The inner line edit of an editable combo has its own focus events and palette, so it is
    // watched too. It must exist at this point: the filter is installed once, here.
    if (auto* combo = qobject_cast<QComboBox*>(control); combo && combo->lineEdit())
        combo->lineEdit()->installEventFilter(this);
    Reset();
}

TPlaceholder* TPlaceholder::Attach(QLineEdit* edit, const QString& hint) {
    return new TPlaceholder(edit, hint);
}

TPlaceholder* TPlaceholder::Attach(QComboBox* combo, const QString& hint) {
    return new TPlaceholder(combo, hint);
}

TPlaceholder* TPlaceholder::Of(const QWidget* control) {
    if (control == nullptr)
        return nullptr;
    return qobject_cast<TPlaceholder*>(control->property(kProperty).value<QObject*>());
}

QString TPlaceholder::Text() const {
    return FTag == 0 ? QString() : ControlText();
}

void TPlaceholder::SetText(const QString& text) {
    // A text equal to the hint counts as no input, the same rule Leave applies, so the hint can
    // never be stored as the user's text.
    if (text.isEmpty() || text == FHint) {
        Reset();
        return;
    }
    SetControlText(text);
    SetGrey(false);
    FTag = 1;
}

void TPlaceholder::Reset() {
    SetControlText(FHint);
    SetGrey(true);
    FTag = 0;
}

QString TPlaceholder::ControlText() const {
    if (auto* edit = qobject_cast<QLineEdit*>(FControl.data()))
        return edit->text();
    if (auto* combo = qobject_cast<QComboBox*>(FControl.data()))
        return combo->currentText();
    return {};
}

void TPlaceholder::SetControlText(const QString& text) {
    if (auto* edit = qobject_cast<QLineEdit*>(FControl.data()))
        edit->setText(text);
    else if (auto* combo = qobject_cast<QComboBox*>(FControl.data()))
        combo->setEditText(text);
}

void TPlaceholder::SetGrey(bool grey) {
    if (FControl == nullptr)
        return;
    QWidget* target = FControl;
    if (auto* combo = qobject_cast<QComboBox*>(FControl.data()); combo && combo->lineEdit())
        target = combo->lineEdit();
    FGrey = grey;
    const QColor colour = grey ? QColor(128, 128, 128) : QColor(Qt::black);
    // setPalette makes Qt send a PaletteChange, which the filter answers with another
    // SetGrey(FGrey). FGrey already holds the new value by then, so this comparison ends the
    // nested call before it sets the palette again.
    if (target->palette().color(QPalette::Text) == colour)
        return;
    QPalette pal = target->palette();
    pal.setColor(QPalette::Text, colour);
    target->setPalette(pal);
}

void TPlaceholder::Enter() {
    SetGrey(false);
    if (FTag == 0)
        SetControlText(QString());
}

void TPlaceholder::Leave() {
    const QString text = ControlText();
    if (!text.isEmpty() && text != FHint) {
        SetGrey(false);
        FTag = 1;
    } else {
        Reset();
    }
}

// Returns false on every path: the helper only reacts to events, and the control still handles
// them itself.
bool TPlaceholder::eventFilter(QObject* watched, QEvent* event) {
    Q_UNUSED(watched);
    // A style sheet (the skin) sets the palette again when it polishes the entry: the
    // colour is put back, so the hint is grey from the first paint.
    if (event->type() == QEvent::Polish || event->type() == QEvent::StyleChange ||
        event->type() == QEvent::PaletteChange || event->type() == QEvent::Show) {
        SetGrey(FGrey);
        return false;
    }
    if (event->type() == QEvent::FocusIn) {
        // A combo's line edit and the combo both see the focus; act once per change.
        if (FControl && !FControl->property("trovexPlaceholderIn").toBool()) {
            FControl->setProperty("trovexPlaceholderIn", true);
            Enter();
        }
    } else if (event->type() == QEvent::FocusOut) {
        if (FControl && FControl->property("trovexPlaceholderIn").toBool()) {
            // At FocusOut the new focus is already known. If it is still on a widget of this
            // control, the mark stays set and Leave waits until the focus really goes elsewhere.
            QWidget* focus = FControl->focusWidget();
            if (focus != nullptr && focus->hasFocus() && FControl->isAncestorOf(focus))
                return false; // focus moved within the combo
            FControl->setProperty("trovexPlaceholderIn", false);
            Leave();
        }
    }
    return false;
}
