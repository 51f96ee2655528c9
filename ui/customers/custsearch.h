#pragma once

#include "core/records.h"
#include "core/swglobal.h"
#include "web/endpoints.h"

#include <QFrame>
#include <memory>

class QLabel;
class QLineEdit;
class TSMImgBtn;

// The search entry of the customer function: the user types a peer's shop address, rating
// page address or seller nickname; the lookup runs on a thread of its own, and a found shop
// is handed on to the results.
class TFamCustomerSearch : public QFrame {
    Q_OBJECT
public:
    static inline const QString Hint = QStringLiteral("请输入同行店铺网址或掌柜名");
    static inline const QString Tips = QStringLiteral("不确定同行网址或掌柜名，请先找同行");

    explicit TFamCustomerSearch(QWidget* parent = nullptr,
                                const TWebSettings& web = CurrentWebSettings());
    ~TFamCustomerSearch() override;

    // A lookup is under way.
    bool Looking() const { return FLookup != nullptr; }
    const TShop& Shop() const { return FShop; }

    QFrame* pnlContainer = nullptr;
    QLineEdit* edtKey = nullptr;
    QLabel* imgInput = nullptr;
    QLabel* lblTips = nullptr;
    TSMImgBtn* imgSearch = nullptr;
    TSMImgBtn* imgCancel = nullptr;
    QLabel* lblCancel = nullptr;

public Q_SLOTS:
    // imgSearch, or Enter in the entry.
    void Search();
    // Prefills the entry with a shop's nickname and offers "返回".
    void EditShop(const TShop& shop);

Q_SIGNALS:
    // A shop was found: find its customers.
    void FindCustomers(const TShop& shop);
    // "返回": show the results again without a new crawl.
    void ShowResults();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct TLookup;
    void LookupDone(const TLookup& job);
    void SetLooking(bool looking);

    TWebSettings FWeb;
    TShop FShop;
    std::shared_ptr<TLookup> FLookup; // shared with the lookup's thread
};
