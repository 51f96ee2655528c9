#pragma once

#include "ui/basewin.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TSWDataSet;

// Shows the service messages of this run, one at a time ("查看消息"), from the newest. The text is
// shown as plain text whatever the service sent: no markup, no remote content.
class TFmViewMsg : public TWnd {
    Q_OBJECT
public:
    // The dataset is the message store's list of this run; not owned.
    explicit TFmViewMsg(TSWDataSet* messages, QWidget* parent = nullptr);
    ~TFmViewMsg() override;

    QLineEdit* edtAuthor = nullptr;
    QPlainTextEdit* mmoContent = nullptr;
    QLineEdit* edtTime = nullptr;
    QPushButton* btnPrior = nullptr;
    QPushButton* btnNext = nullptr;
    QPushButton* btnOK = nullptr;

    void btnPriorClick();
    void btnNextClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ShowCurrent();
    // "<上一条" off on the first message, "下一条>" off on the last.
    void UpdateButtons();

    TSWDataSet* FData = nullptr;
};
