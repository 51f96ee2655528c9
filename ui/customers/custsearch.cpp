/*
 * One lookup runs at a time, and a non-null FLookup is what marks it as running. Search checks the
 * entry, puts the key into a TLookup and hands that to a thread; LookupDone then frees the entry
 * again and either emits FindCustomers or tells the user that nothing was found. The thread works
 * only on the TLookup, while the widgets are touched before it starts and after it has answered.
 */
#include "ui/customers/custsearch.h"

#include "shops/findshop.h"
#include "ui/offuithread.h"
#include "ui/placeholder.h"
#include "ui/smimgbtn.h"
#include "ui/sysresobj.h"
#include "ui/uisystem.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>

// Held by FLookup and by both job closures, so it outlives the widget if the thread is still
// working. The key is copied in beforehand, which spares the thread from reading the line edit.
struct TFamCustomerSearch::TLookup {
    explicit TLookup(const TWebSettings& web) : lookup(web) {}
    TFindShopProxyObj lookup;
    QString key;
    bool found = false;
};

TFamCustomerSearch::TFamCustomerSearch(QWidget* parent, const TWebSettings& web)
    : QFrame(parent), FWeb(web) {
    setObjectName(QStringLiteral("TFamCustomerSearch"));
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);

    pnlContainer = new QFrame(this);
    pnlContainer->setObjectName(QStringLiteral("pnlContainer"));
    pnlContainer->resize(560, 150);
    imgInput = new QLabel(pnlContainer);
    imgInput->setObjectName(QStringLiteral("imgInput"));
    imgInput->setGeometry(0, 20, 420, 40);
    imgInput->setScaledContents(true);
    TSystemResObj::SetInputBig(imgInput);
    edtKey = new QLineEdit(pnlContainer);
    edtKey->setObjectName(QStringLiteral("edtKey"));
    edtKey->setFrame(false);
    edtKey->setGeometry(10, 28, 400, 24);
    QFont big = edtKey->font();
    big.setPointSize(12);
    edtKey->setFont(big);
    TPlaceholder::Attach(edtKey, Hint);
    imgSearch = new TSMImgBtn(pnlContainer);
    imgSearch->setObjectName(QStringLiteral("imgSearch"));
    imgSearch->setGeometry(430, 18, 110, 44);
    imgSearch->SetStretch(true);
    TSystemResObj::SetCustSearch(imgSearch);
    lblTips = new QLabel(Tips, pnlContainer);
    lblTips->setObjectName(QStringLiteral("lblTips"));
    lblTips->setGeometry(4, 70, 420, 22);
    imgCancel = new TSMImgBtn(pnlContainer);
    imgCancel->setObjectName(QStringLiteral("imgCancel"));
    imgCancel->setGeometry(4, 100, 24, 24);
    imgCancel->SetStretch(true);
    // SetReturn fills a label, so a local one carries the picture over to the button.
    QLabel returnPicture;
    TSystemResObj::SetReturn(&returnPicture);
    imgCancel->SetPicture(returnPicture.pixmap());
    lblCancel = new QLabel(QStringLiteral("<a href=\"#\">返回</a>"), pnlContainer);
    lblCancel->setObjectName(QStringLiteral("lblCancel"));
    lblCancel->setGeometry(32, 100, 60, 24);
    imgCancel->hide();
    lblCancel->hide();

    connect(imgSearch, &TSMImgBtn::clicked, this, &TFamCustomerSearch::Search);
    connect(edtKey, &QLineEdit::returnPressed, this, &TFamCustomerSearch::Search);
    connect(imgCancel, &TSMImgBtn::clicked, this, &TFamCustomerSearch::ShowResults);
    connect(lblCancel, &QLabel::linkActivated, this, [this] { Q_EMIT ShowResults(); });
}

// Asks the lookup to stop without waiting for it; the job's own reference keeps the TLookup valid
// until the thread lets go.
TFamCustomerSearch::~TFamCustomerSearch() {
    // The lookup ends soon on its own thread; its answer is dropped.
    if (FLookup)
        FLookup->lookup.Abort();
}

void TFamCustomerSearch::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    // Centres the container. In a widget 500 wide, x becomes (500 - 560) / 2 = -30, so both sides
    // are cut equally.
    pnlContainer->move((width() - pnlContainer->width()) / 2,
                       (height() - pnlContainer->height()) / 2);
}

void TFamCustomerSearch::SetLooking(bool looking) {
    edtKey->setEnabled(!looking);
    imgSearch->setEnabled(!looking);
}

void TFamCustomerSearch::Search() {
    if (FLookup)
        return;
    // The leaving rule of the entry runs first.
    setFocus(Qt::OtherFocusReason);
    // A visible hint means nothing was typed, so the search ends here before any lookup exists.
    const TPlaceholder* hint = TPlaceholder::Of(edtKey);
    if (hint && hint->ShowsHint()) {
        TSWSystem::MessageBox(QStringLiteral("请输入同行店铺网址！"),
                              TSWSystem::MB_ICONINFORMATION);
        return;
    }
    if (!TSWSystem::ValidateValue(edtKey, QStringLiteral("请输入同行店铺网址！")))
        return;
    lblTips->setText(QStringLiteral("正在验证..."));
    SetLooking(true);
    auto job = std::make_shared<TLookup>(FWeb);
    job->key = edtKey->text();
    FLookup = job;
    // The first closure runs on the thread and captures only the job, not the widget; the second
    // one reads the answer once that work is finished.
    RunOffUiThread(
        this, [job] { job->found = job->lookup.DoFindShop(job->key); },
        [this, job] { LookupDone(*job); });
}

void TFamCustomerSearch::LookupDone(const TLookup& job) {
    // Released first, so that a slot reached from here already sees Looking() as false and may
    // search again. The job reference stays valid because the calling closure still holds it.
    FLookup.reset();
    SetLooking(false);
    if (job.found) {
        FShop = job.lookup.Shop();
        lblTips->setText(QStringLiteral("验证通过，准备搜索同行客户..."));
        // Painted at once, because the connected slots run before the event loop could do it and
        // the text is replaced right after them.
        lblTips->repaint();
        Q_EMIT FindCustomers(FShop);
    } else {
        TSWSystem::MessageBox(QStringLiteral("请确认此同行是否存在？"),
                              TSWSystem::MB_ICONINFORMATION);
    }
    lblTips->setText(Tips);
}

// Only prefills; the user still has to start the search. The return controls stay visible from the
// first call on.
void TFamCustomerSearch::EditShop(const TShop& shop) {
    imgCancel->show();
    lblCancel->show();
    FShop = shop;
    if (TPlaceholder* hint = TPlaceholder::Of(edtKey))
        hint->SetText(shop.taobaoID);
    else
        edtKey->setText(shop.taobaoID);
}
