#pragma once

#include "core/records.h"
#include "ui/account/accountwnd.h"

class QLineEdit;
class QPushButton;

// Registration of a new account ("免费注册Trovex"). ShowModal is true once the service has
// registered it and its local data is open; FUser then holds the account with its key.
class TFmUserRegister : public TAccountWnd {
    Q_OBJECT
public:
    explicit TFmUserRegister(TSWGlobal& session, QWidget* parent = nullptr);
    ~TFmUserRegister() override;

    QLineEdit* edtUser = nullptr;
    QLineEdit* edtPwd = nullptr;
    QLineEdit* edtConfirm = nullptr;
    QPushButton* btnRegister = nullptr;

    TUser FUser;

    void btnRegisterClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Registered(bool ok, const QString& error, const TUser& user, const QString& account);
};
