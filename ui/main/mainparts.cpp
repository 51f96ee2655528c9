#include "ui/main/mainparts.h"

#include "core/swglobal.h"
#include "store/swunidriver.h"

#ifdef TROVEX_HAVE_UI_ACCOUNT
#include "ui/account/about.h"
#include "ui/account/altpass.h"
#include "ui/account/feedback.h"
#endif
#ifdef TROVEX_HAVE_UI_SHOPS
#include "ui/shops/shopindex.h"
#endif
#ifdef TROVEX_HAVE_UI_CUSTOMERS
#include "ui/customers/custindex.h"
#endif

#include <QPointer>

namespace {

TMainArea PeersArea([[maybe_unused]] TSWGlobal& session, [[maybe_unused]] TFmMain* window,
                    QWidget* parent) {
#ifdef TROVEX_HAVE_UI_SHOPS
    auto* frame = new TFamShopIndex(session.Get<TSWUniDriver>(TSWGlobal::DB), parent);
    QObject::connect(window, &TFmMain::ShopTab, frame, &TFamShopIndex::ShowTab);
    QObject::connect(frame, &TFamShopIndex::FindCustomers, window, &TFmMain::FindCustomers);
    return {frame, [frame] { return frame->TabIndex(); }};
#else
    return {new QWidget(parent), {}};
#endif
}

TMainArea CustomersArea([[maybe_unused]] TSWGlobal& session, [[maybe_unused]] TFmMain* window,
                        QWidget* parent) {
#ifdef TROVEX_HAVE_UI_CUSTOMERS
    auto* frame =
        new TFamCustomerIndex(parent, session.Get<TSWUniDriver>(TSWGlobal::DB), session.Web());
    QObject::connect(window, &TFmMain::CustTab, frame, &TFamCustomerIndex::SwitchTab);
    QObject::connect(
        window, &TFmMain::FindCustomersInArea, frame,
        [frame](const TShop& shop, int mode) { frame->FindCustomers(shop, mode == 0); });
    QObject::connect(frame, &TFamCustomerIndex::TabIndexChanged, window, &TFmMain::AreaPageChanged);
    return {frame, [frame] { return frame->TabIndex(); }};
#else
    return {new QWidget(parent), {}};
#endif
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
#ifdef TROVEX_HAVE_UI_ACCOUNT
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
#endif
    return parts;
}
