#pragma once

#include "ui/account/accountwnd.h"

class QLineEdit;
class QPushButton;

// Changing the password of the logged-in account ("修改密码"). ShowModal is true when it was
// changed; the session's LoginUser then holds the new password and session key.
class TFmAltPass : public TAccountWnd {
    Q_OBJECT
public:
    explicit TFmAltPass(TSWGlobal& session, QWidget* parent = nullptr);
    ~TFmAltPass() override;

    QLineEdit* edtOld = nullptr;
    QLineEdit* edtPwd = nullptr;
    QLineEdit* edtConfirm = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

    void btnOKClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Changed(bool ok, const QString& error, const QString& newPassword, const QString& newKey);
};
