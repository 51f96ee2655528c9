// The keyboard and the finish: a focused image button beside a link, a tooltip over a grade
// picture, a status line cut with "…", and the harvest's progress bar.
#include "app/gallery/gallery.h"
#include "ui/elidelabel.h"
#include "ui/linklabel.h"
#include "ui/shops/shopharvest.h"
#include "ui/skinpalette.h"
#include "ui/smimgbtn.h"
#include "ui/sysresobj.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QToolTip>

namespace {

// A panel in the skin's colour.
void Skin(QWidget& panel) {
    // The palette is a copy and has no effect until it is set again. With auto-fill on, the panel
    // paints this colour itself before its children are drawn.
    QPalette pal = panel.palette();
    pal.setColor(QPalette::Window, SkinPalette::Background());
    panel.setPalette(pal);
    panel.setAutoFillBackground(true);
}

// A widget has the focus in Qt's sense only while its window is active. Qt is told directly as
// well, because a platform without a window manager may not answer the request; the events are
// then processed so that the change takes effect.
void Activate(QWidget& window) {
    window.show();
    QApplication::setActiveWindow(&window);
    window.activateWindow();
    QApplication::processEvents();
}

} // namespace

TROVEX_GALLERY_SCENE("keys-focus") {
    QWidget panel;
    Skin(panel);
    panel.resize(300, 60);
    auto* row = new QHBoxLayout(&panel);
    auto* search = new TSMImgBtn(&panel);
    TSystemResObj::SetButton(search);
    search->SetCaption(QStringLiteral("重新查找"));
    // Fixed after the caption is set, so that the size hint is taken for the button with its text.
    search->setFixedSize(search->sizeHint());
    auto* link = new TLinkLabel(QStringLiteral("筛选"), &panel);
    auto* off = new TLinkLabel(QStringLiteral("高级筛选"), &panel);
    off->setEnabled(false);
    row->addWidget(search);
    row->addWidget(link);
    row->addWidget(off);
    row->addStretch();
    Activate(panel);
    // The Tab reason marks the focus as coming from the keyboard, which is the state to be
    // pictured. It comes after Activate, since hasFocus would be false in an inactive window.
    search->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    // The failure is noted and the picture still saved, so that the reviewer can see what was
    // drawn instead.
    if (!search->hasFocus())
        g.Fail(QStringLiteral("keys-focus: the button did not take the focus"));
    g.Save(g.Shot(&panel), QStringLiteral("keys-focused-button.png"));
}

TROVEX_GALLERY_SCENE("keys-tooltip") {
    QWidget panel;
    Skin(panel);
    panel.resize(260, 90);
    panel.move(0, 0);
    const TSystemResObj res;
    auto* grade = new QLabel(&panel);
    grade->setGeometry(16, 12, 90, 22);
    // The picture and the tooltip use the same grade, 8, so the text names what is shown.
    grade->setPixmap(res.CustCredit().Image(8));
    grade->setToolTip(TSystemResObj::CreditName(8));
    Activate(panel);
    // No mouse hovers here, so the tooltip is asked for directly. The label is 22 high, so the
    // point at y = 26 lies 4 below its lower edge and the tooltip does not start on top of the
    // picture.
    QToolTip::showText(grade->mapToGlobal(QPoint(12, 26)), grade->toolTip(), grade);
    QApplication::processEvents();
    QWidget* tip = nullptr;
    // Qt's tooltip widget is private and cannot be reached by type, so it is found by class name
    // among the visible top-level windows.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel") && w->isVisible())
            tip = w;
    if (tip == nullptr) {
        g.Fail(QStringLiteral("keys-tooltip: no tooltip shown"));
        return;
    }
    // The tooltip is a window of its own: drawn over the panel where it stands.
    QImage image = g.Shot(&panel);
    {
        QPainter painter(&image);
        // Both positions are on the screen; their difference is the place within the panel. With
        // the tip at (40, 60) and the panel at (10, 20) it is drawn at (30, 40). What reaches
        // beyond the panel is cut off.
        painter.drawPixmap(tip->pos() - panel.mapToGlobal(QPoint(0, 0)), tip->grab());
    }
    QToolTip::hideText();
    g.Save(image, QStringLiteral("keys-tooltip.png"));
}

TROVEX_GALLERY_SCENE("keys-elided") {
    QWidget panel;
    Skin(panel);
    panel.resize(320, 34);
    auto* line = new TElideLabel(&panel);
    line->setGeometry(8, 6, 300, 22);
    line->setText(QStringLiteral("正在更新第3/12个同行：女装精品旗舰店的掌柜小王，新客户128个，"
                                 "新交易356笔"));
    // Whether the text fits in 300 depends on the font. The check tells when it does, as the
    // picture would then show no "…".
    if (!line->Cut())
        g.Fail(QStringLiteral("keys-elided: the line was not cut"));
    g.Save(g.Shot(&panel), QStringLiteral("keys-elided-line.png"));
}

TROVEX_GALLERY_SCENE("keys-harvest-progress") {
    QWidget panel;
    Skin(panel);
    panel.resize(640, 40);
    auto* row = new QHBoxLayout(&panel);
    auto* status = new TElideLabel(&panel);
    status->setText(QStringLiteral("正在更新第3/5个同行：掌柜小王，新客户12个"));
    // The bar gets no data source and runs nothing; its parts are shown and hidden by hand below.
    auto* bar = new TShopHarvestBar(nullptr, status, &panel);
    row->addWidget(status, 1);
    row->addWidget(bar);
    // As a run under way shows it: pause and stop, the bar at 2 of 5 peers done.
    bar->btnHarvest->hide();
    // With the range 0 to 5, a value of 2 fills two fifths. That agrees with the status text,
    // which has the third of five peers under way: two are done.
    bar->prgHarvest->setRange(0, 5);
    bar->prgHarvest->setValue(2);
    bar->prgHarvest->show();
    bar->btnPause->show();
    bar->btnStop->show();
    g.Save(g.Shot(&panel), QStringLiteral("keys-harvest-progress.png"));
}
