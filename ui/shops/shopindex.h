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
    // The management frame, created (hidden) when it was not yet used.
    TFamShopManage* EnsureManage();

Q_SIGNALS:
    // Find a peer's customers; the main window routes it to the customer area.
    void FindCustomers(const TShop& shop);
    // A peer search of the results page ended with `found` peers.
    void SearchEnded(int found);
    // The harvest saved customers into this class (or created it); routed like FindCustomers.
    void CustomersSaved(int32_t classId);

protected:
    QWidget* SearchPage() override;
    QWidget* ResultsPage() override;
    QWidget* ManagePage() override;

private:
    TFamShopSearch* EnsureSearch();
    TFamShop* EnsureResults();
    void OnShowResults(bool withCriteria, const TShopSearch& criteria, int kind);
    void OnSearchAgain();

    TSWUniDriver* FDb = nullptr;
    TFamShopSearch* FShopSearch = nullptr;
    TFamShop* FShop = nullptr;
    TFamShopManage* FShopManage = nullptr;
};
