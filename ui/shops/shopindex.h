#pragma once

#include "core/records.h"
#include "ui/areaindex.h"

class TFamShop;
class TFamShopManage;
class TFamShopSearch;
class TSWUniDriver;

// The peer-shop area of the main window. It routes the frames' requests between them and to
// the main window.
class TFamShopIndex : public TAreaIndex {
    Q_OBJECT
public:
    TFamShopIndex(TSWUniDriver* db, QWidget* parent = nullptr);
    ~TFamShopIndex() override;

    // The frames created so far (null before their first use).
    TFamShopSearch* SearchFrame() const { return FShopSearch; }
    TFamShop* ResultsFrame() const { return FShop; }
    TFamShopManage* ManageFrame() const { return FShopManage; }

Q_SIGNALS:
    // Find a peer's customers; the main window routes it to the customer area.
    void FindCustomers(const TShop& shop);

protected:
    QWidget* SearchPage() override;
    QWidget* ResultsPage() override;
    QWidget* ManagePage() override;

private:
    TFamShopSearch* EnsureSearch();
    TFamShop* EnsureResults();
    TFamShopManage* EnsureManage();
    void OnShowResults(bool withCriteria, const TShopSearch& criteria, int kind);
    void OnSearchAgain();

    TSWUniDriver* FDb = nullptr;
    TFamShopSearch* FShopSearch = nullptr;
    TFamShop* FShop = nullptr;
    TFamShopManage* FShopManage = nullptr;
};
