/*
 * Lays out a dialog for one shop at fixed positions and fills it from a data set's current row.
 * SetData copies the text fields at once, picks the credit and online pictures by resource name
 * and passes the logo address to StartLogo. The download runs on another thread and hands its
 * bytes to ShowLogo, which decodes them, records the outcome in FLogo and emits LogoDone. FLogo
 * also acts as the guard that admits one download at a time.
 */
#include "ui/shops/viewshop.h"

#include "store/swdataset.h"
#include "ui/offuithread.h"
#include "ui/swgraphics.h"
#include "ui/uisystem.h"
#include "web/webfile.h"

#include <QBuffer>
#include <QLabel>
#include <QPushButton>
#include <memory>

TFmViewShop::TFmViewShop(QWidget* owner) : TWnd(owner, QStringLiteral("查看店铺详情")) {
    resize(440, 300);
    const int top = TitleHeight + 12;
    imgLogo = new QLabel(this);
    imgLogo->setGeometry(16, top, 100, 100);
    imgLogo->setAlignment(Qt::AlignCenter);
    imgLogo->setScaledContents(false);
    auto label = [this](const QString& text, int x, int y, int w) {
        auto* l = new QLabel(text, this);
        l->setGeometry(x, y, w, 20);
        return l;
    };
    label(QStringLiteral("店铺名称>>>"), 128, top, 90);
    lblShopName = label(QString(), 128, top + 20, 296);
    lblShopName->setWordWrap(true);
    lblShopName->setFixedHeight(36);
    label(QStringLiteral("主营宝贝>>>"), 128, top + 58, 90);
    lblWare = label(QString(), 128, top + 78, 296);
    lblWare->setWordWrap(true);
    lblWare->setFixedHeight(52);
    label(QStringLiteral("所在区域："), 16, top + 140, 70);
    lblArea = label(QString(), 86, top + 140, 130);
    label(QStringLiteral("掌柜名称："), 220, top + 140, 70);
    lblUserId = label(QString(), 290, top + 140, 134);
    imgCredit = new QLabel(this);
    imgCredit->setGeometry(16, top + 168, 90, 18);
    lblNum = label(QString(), 110, top + 168, 110);
    label(QStringLiteral("在线状态："), 220, top + 168, 70);
    imgOnline = new QLabel(this);
    imgOnline->setGeometry(290, top + 168, 20, 18);
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setGeometry(width() - 100, height() - BottomHeight + 5, 80, 25);
    connect(btnClose, &QPushButton::clicked, this, [this] { CloseWithResult(false); });
}

TFmViewShop::~TFmViewShop() = default;

// A null, inactive or empty data set returns before any label is touched, so what was shown before
// stays and no download starts.
void TFmViewShop::SetData(TSWDataSet* data) {
    if (data == nullptr || !data->Active() || data->IsEmpty())
        return;
    lblArea->setText(data->AsText(QStringLiteral("area")));
    lblShopName->setText(data->AsText(QStringLiteral("shopName")));
    lblShopName->setToolTip(data->AsText(QStringLiteral("shopUrl")));
    lblWare->setText(data->AsText(QStringLiteral("goodsList")));
    lblUserId->setText(data->AsText(QStringLiteral("taobaoID")));
    lblNum->setText(
        QStringLiteral("宝贝总数:%1").arg(data->AsInt64(QStringLiteral("goodsAmount"))));
    // The grade becomes part of the resource name: a creditGrade of 7 loads "scredit7".
    TSWGraphics::LoadTaobaoResource(
        imgCredit,
        QStringLiteral("scredit") + QString::number(data->AsInt64(QStringLiteral("creditGrade"))),
        QStringLiteral("PNG"));
    TSWGraphics::LoadTaobaoResource(imgOnline,
                                    data->AsInt64(QStringLiteral("online")) == 1
                                        ? QStringLiteral("online")
                                        : QStringLiteral("offline"),
                                    QStringLiteral("PNG"));
    // The nick is read back from lblUserId, so this call must come after that label has been
    // filled.
    StartLogo(data->AsText(QStringLiteral("logoUrl")), lblUserId->text());
}

void TFmViewShop::StartLogo(const QString& url, const QString& nick) {
    if (FLogo == TLogo::Pending)
        return;
    // Set before the work is handed over, so that a further call is turned away until ShowLogo has
    // stored an end state.
    FLogo = TLogo::Pending;
    // Closing the dialog never waits for a slow picture; what arrives after it has gone is
    // dropped.
    struct TDownload {
        bool ok = false;
        QByteArray bytes;
    };
    // Both lambdas share this result, so it outlives this method and stays valid for the worker
    // even when the dialog has been closed.
    auto download = std::make_shared<TDownload>();
    // The worker captures no widget and not the dialog itself. The web settings are fetched in its
    // capture list, which is evaluated here on the calling thread before the work starts.
    RunOffUiThread(
        this,
        [download, url, nick, settings = CurrentWebSettings()] {
            QString fileName = nick;
            std::unique_ptr<QBuffer> stream;
            download->ok = TSWSystem::DownloadWebFileToStream(url, fileName, stream, settings);
            // The bytes are taken out before the stream is destroyed at the end of the lambda;
            // without a stream they stay empty.
            if (stream)
                download->bytes = stream->data();
        },
        [this, download] { ShowLogo(download->ok, download->bytes); });
}

// A failed download ends as Empty and leaves imgLogo alone, while bytes that no format accepts end
// as NoImage with a substitute picture. Each path sets FLogo before it emits, so that a slot
// calling LogoState sees the final value.
void TFmViewShop::ShowLogo(bool downloaded, const QByteArray& bytes) {
    if (!downloaded) {
        FLogo = TLogo::Empty;
        Q_EMIT LogoDone();
        return;
    }
    for (const char* type : {"JPG", "GIF", "PNG", "BMP"}) {
        // Each format gets a fresh buffer that starts at position 0, because a failed attempt may
        // already have read part of the last one. QBuffer needs a modifiable array, hence the copy
        // of the const bytes.
        QByteArray copy = bytes;
        QBuffer buffer(&copy);
        buffer.open(QIODevice::ReadOnly);
        if (TSWSystem::LoadPicture(imgLogo, buffer, QString::fromLatin1(type))) {
            FLogo = TLogo::Picture;
            Q_EMIT LogoDone();
            return;
        }
    }
    TSWGraphics::LoadFrameResource(imgLogo, QStringLiteral("noimage"), QStringLiteral("JPG"));
    FLogo = TLogo::NoImage;
    Q_EMIT LogoDone();
}
