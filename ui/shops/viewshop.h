#pragma once

#include "ui/basewin.h"

#include <QByteArray>

class QLabel;
class QPushButton;
class TSWDataSet;

// The details of one shop: the data set's current row, with the logo downloaded off the UI
// thread (the dialog shows at once, the picture arrives).
class TFmViewShop : public TWnd {
    Q_OBJECT
public:
    enum class TLogo { Pending, Empty, Picture, NoImage };

    explicit TFmViewShop(QWidget* owner = nullptr);
    ~TFmViewShop() override;

    void SetData(TSWDataSet* data);
    TLogo LogoState() const { return FLogo; }

    QLabel* imgLogo = nullptr;
    QLabel* lblShopName = nullptr;
    QLabel* lblWare = nullptr;
    QLabel* lblArea = nullptr;
    QLabel* lblUserId = nullptr;
    QLabel* imgCredit = nullptr;
    QLabel* lblNum = nullptr;
    QLabel* imgOnline = nullptr;
    QPushButton* btnClose = nullptr;

Q_SIGNALS:
    // The logo's download ended (LogoState tells how).
    void LogoDone();

private:
    void StartLogo(const QString& url, const QString& nick);
    void ShowLogo(bool downloaded, const QByteArray& bytes);

    TLogo FLogo = TLogo::Empty;
};
