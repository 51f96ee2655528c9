#pragma once

#include "core/records.h"
#include "ui/account/accountwnd.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TSMImgBtn;

// The login dialog, the gate of the program: ShowModal is true once the user has logged in
// (or registered) and the account's local data is open; the session's LoginUser then holds
// the account with its session key.
class TFmLogin : public TAccountWnd {
    Q_OBJECT
public:
    static constexpr int PaddedLength = 16;

    explicit TFmLogin(TSWGlobal& session, QWidget* parent = nullptr);
    ~TFmLogin() override;

    QLabel* imgLogo = nullptr;
    TSMImgBtn* imgMinimize = nullptr;
    QLineEdit* edtUser = nullptr;
    QLineEdit* edtPwd = nullptr;
    QCheckBox* chkRemember = nullptr;
    QPushButton* btnLogin = nullptr;
    QLabel* lblRegister = nullptr;
    QLabel* lblFindPass = nullptr;
    // Shown beside the remember box when there is no keyring to remember in.
    QLabel* lblNoKeyring = nullptr;

    // The remembered password came from a [user] sn of an older version.
    bool LegacyPassword() const { return FLegacy; }

    void btnLoginClick();
    void lblRegisterClick();
    void lblFindPassClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void FillRemembered();
    void LoginAnswered(bool ok, const QString& error, TUser user, const QString& account,
                       const QString& password);
    void Remember(const QString& account, const QString& password, int16_t& option);

    bool FLegacy = false;
};
