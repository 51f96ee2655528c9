/*
 * Declares a dialog on top of TWnd whose labels and button are public pointers, null until
 * something assigns them.
 */
#pragma once

#include "ui/basewin.h"

class QLabel;
class QPushButton;

// The about box ("关于Trovex").
class TFmAbout : public TWnd {
    Q_OBJECT
public:
    explicit TFmAbout(QWidget* parent = nullptr);
    ~TFmAbout() override;

    QLabel* imgTitle = nullptr;
    QLabel* imgLogo = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QPushButton* btnOK = nullptr;
};
