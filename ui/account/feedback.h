#pragma once

#include "ui/account/accountwnd.h"

#include <QDateTime>
#include <functional>

class QPlainTextEdit;
class QPushButton;

// The user's feedback to the service ("用户回馈"); a sent text is kept as a message of the
// user's own (type 0) beside the service's messages.
class TFmFeedBack : public TAccountWnd {
    Q_OBJECT
public:
    static constexpr int MaxLength = 500;
    static inline const QString TimeFormat = QStringLiteral("yyyy年MM月dd日 hh时mm分ss秒");

    explicit TFmFeedBack(TSWGlobal& session, QWidget* parent = nullptr);
    ~TFmFeedBack() override;

    QPlainTextEdit* mmoTxt = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

    // The clock the stored message's time is read from (tests fix it).
    using TClock = std::function<QDateTime()>;
    void SetClock(TClock clock) { FClock = std::move(clock); }

    void btnOKClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Sent(bool ok, const QString& error, const QString& text, const QString& messageId);

    TClock FClock = [] { return QDateTime::currentDateTime(); };
};
