#pragma once

#include "ui/basewin.h"

#include <QList>

class QLabel;
class QPushButton;

// The message box every screen shows through TSWSystem::MessageBox: a skinned dialog with
// the kind's icon, the text (selectable, so that an address can be copied) and the buttons
// of the flags in the bottom banner. Enter presses the focused button (the first one at
// first), Esc and the close button answer like "取消", else "否", else "确定".
class TFmMessageBox : public TWnd {
    Q_OBJECT
public:
    TFmMessageBox(const QString& text, int flags, const QString& caption,
                  QWidget* parent = nullptr);
    ~TFmMessageBox() override;

    // Shows the box modally and returns the identifier of the button that answered it.
    int Run();
    int Answer() const { return FAnswer; }

    QLabel* imgIcon = nullptr;
    QLabel* lblText = nullptr;
    QList<QPushButton*> Buttons;

public Q_SLOTS:
    void reject() override;

private:
    void Layout();

    int FAnswer = 0;
    int FEscapeAnswer = 0;
};
