#include "ui/main/mainparts.h"

#include "core/swglobal.h"
#include "store/swunidriver.h"
#include "ui/account/about.h"
#include "ui/account/altpass.h"
#include "ui/account/feedback.h"
#include "ui/customers/custindex.h"
#include "ui/shops/shopindex.h"

#include <QPointer>

namespace {

TMainArea PeersArea(TSWGlobal& session, TFmMain* window, QWidget* parent) {
    auto* frame = new TFamShopIndex(session.Get<TSWUniDriver>(TSWGlobal::DB), parent);
    QObject::connect(window, &TFmMain::ShopTab, frame, &TFamShopIndex::ShowTab);
    QObject::connect(frame, &TFamShopIndex::FindCustomers, window, &TFmMain::FindCustomers);
    QObject::connect(frame, &TFamShopIndex::TabIndexChanged, window, &TFmMain::AreaPageChanged);
    return {frame, [frame] { return frame->TabIndex(); }};
}

TMainArea CustomersArea(TSWGlobal& session, TFmMain* window, QWidget* parent) {
    auto* frame =
        new TFamCustomerIndex(parent, session.Get<TSWUniDriver>(TSWGlobal::DB), session.Web());
    QObject::connect(window, &TFmMain::CustTab, frame, &TFamCustomerIndex::ShowTab);
    QObject::connect(window, &TFmMain::FindCustomersInArea, frame,
                     [frame](const TShop& shop) { frame->FindCustomers(shop, true); });
    QObject::connect(frame, &TFamCustomerIndex::TabIndexChanged, window, &TFmMain::AreaPageChanged);
    return {frame, [frame] { return frame->TabIndex(); }};
}

} // namespace

TMainParts ProgramMainParts(TSWGlobal& session) {
    TMainParts parts;
    QPointer<TSWGlobal> owner = &session;
    parts.createArea = [owner](int area, TFmMain* window, QWidget* parent) -> TMainArea {
        if (owner == nullptr)
            return {};
        return area == 0 ? PeersArea(*owner, window, parent)
                         : CustomersArea(*owner, window, parent);
    };
    parts.changePassword = [owner](QWidget* parent) {
        if (owner == nullptr)
            return false;
        TFmAltPass dialog(*owner, parent);
        return dialog.ShowModal();
    };
    parts.showAbout = [](QWidget* parent) {
        TFmAbout dialog(parent);
        dialog.ShowModal();
    };
    parts.showFeedback = [owner](QWidget* parent) {
        if (owner == nullptr)
            return;
        TFmFeedBack dialog(*owner, parent);
        dialog.ShowModal();
    };
    return parts;
}
