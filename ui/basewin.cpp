/*
 * Draws a frameless dialog's own frame from picture labels and reports how the dialog ended.
 * FormCreate makes the labels, title and close button once; LayoutChrome places and stacks them
 * for the current size and cuts the window outline, at creation and again on each resize.
 * ShowModal runs the dialog and returns FResult, which CloseWithResult sets. Mouse events on the
 * title reach the drag helper through eventFilter.
 */
#include "ui/basewin.h"

#include "ui/cjkfont.h"
#include "ui/skinfile.h"
#include "ui/smimgbtn.h"
#include "ui/swgraphics.h"
#include "ui/sysresobj.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainterPath>
#include <QPolygon>
#include <QWindow>

TWnd::TWnd(QWidget* parent, const QString& caption) : QDialog(parent) {
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowTitle(caption);
    setFont(CjkFont::DialogFont(9));
    resize(DesignWidth, DesignHeight);
    // Comes last because it reads what the lines above set: the title text and font go into
    // lblTitle, and the size drives the first layout. It must also be done before a resizeEvent
    // arrives, since LayoutChrome uses the labels unchecked.
    FormCreate();
}

TWnd::~TWnd() = default;

void TWnd::FormCreate() {
    const auto image = [this](const char* name) {
        auto* label = new QLabel(this);
        label->setObjectName(QString::fromLatin1(name));
        return label;
    };
    imgTitleBanner = image("imgTitleBanner");
    imgBottomBanner = image("imgBottomBanner");
    imgTop = image("imgTop");
    imgLeft = image("imgLeft");
    imgRight = image("imgRight");
    imgBottom = image("imgBottom");
    // The edges stretch one picture to whatever length the window needs; the corners keep their
    // fixed 10 x 10 size and are not scaled.
    for (QLabel* strip : {imgTop, imgLeft, imgRight, imgBottom})
        strip->setScaledContents(true);
    imgTopLeft = image("imgTopLeft");
    imgTopRight = image("imgTopRight");
    imgBottomLeft = image("imgBottomLeft");
    imgBottomRight = image("imgBottomRight");

    lblTitle = new QLabel(windowTitle(), this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    QFont titleFont = font();
    titleFont.setBold(true);
    lblTitle->setFont(titleFont);
    lblTitle->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    lblTitle->setAttribute(Qt::WA_TranslucentBackground);

    imgClose = new TSMImgBtn(this);
    imgClose->setObjectName(QStringLiteral("imgClose"));
    imgClose->resize(47, 22);
    imgClose->SetAutoSize(true);
    imgClose->setToolTip(QStringLiteral("关闭"));
    // Esc closes a dialog; the close button taking the first focus would eat its Enter.
    imgClose->setFocusPolicy(Qt::NoFocus);
    TSystemResObj::SetBtnClose(imgClose);
    connect(imgClose, &TSMImgBtn::clicked, this, [this] {
        FResult = false;
        close();
    });

    QPalette pal = palette();
    pal.setColor(QPalette::Window, SkinFile::DialogColor());
    setPalette(pal);
    setAutoFillBackground(true);

    for (QLabel* strip : {imgTop, imgLeft, imgRight, imgBottom})
        TSWGraphics::LoadFrameResource(strip, QStringLiteral("border"), QStringLiteral("PNG"));
    TSWGraphics::LoadFrameResource(imgTopLeft, QStringLiteral("topleft"), QStringLiteral("PNG"));
    TSWGraphics::LoadFrameResource(imgTopRight, QStringLiteral("topright"), QStringLiteral("PNG"));
    TSWGraphics::LoadFrameResource(imgBottomLeft, QStringLiteral("bottomleft"),
                                   QStringLiteral("PNG"));
    TSWGraphics::LoadFrameResource(imgBottomRight, QStringLiteral("bottomright"),
                                   QStringLiteral("PNG"));

    // The title text lies over the banner and would leave a gap in the drag area, so both are
    // watched.
    lblTitle->installEventFilter(this);
    imgTitleBanner->installEventFilter(this);
    LayoutChrome();
}

void TWnd::SetCaption(const QString& caption) {
    // Both places must change: LayoutChrome copies windowTitle() into the label on each resize, so
    // a text set on the label alone would be lost.
    setWindowTitle(caption);
    lblTitle->setText(caption);
    lblTitle->adjustSize();
}

bool TWnd::ShowModal() {
    // Reset on each run, so a dialog shown again does not report its earlier success. Esc rejects
    // the dialog without touching FResult and therefore gives false.
    FResult = false;
    exec();
    return FResult;
}

void TWnd::CloseWithResult(bool result) {
    // accept and reject end the loop in ShowModal, which returns this flag and ignores the dialog
    // code of exec.
    FResult = result;
    if (result)
        accept();
    else
        reject();
}

QRegion TWnd::RoundedRegion() const {
    QPainterPath path;
    // The outline is one pixel larger than the window, 363 x 243 for 362 x 242, so its straight
    // right and bottom sides fall outside and do not clip the border lines there.
    path.addRoundedRect(QRectF(0, 0, width() + 1, height() + 1), 4.5, 4.5);
    return QRegion(path.toFillPolygon().toPolygon());
}

void TWnd::LayoutChrome() {
    const int w = width(), h = height();
    // The edges run between the corner pieces: under a corner's transparent outside they
    // would close the rounded outline into a square.
    const int c = 10;
    // At 362 x 242 the top edge runs from 10 to 352, 342 pixels long, and the side edges are 222
    // pixels high.
    imgTop->setGeometry(c, 0, w - 2 * c, 1);
    imgBottom->setGeometry(c, h - 1, w - 2 * c, 1);
    imgLeft->setGeometry(0, c, 1, h - 2 * c);
    imgRight->setGeometry(w - 1, c, 1, h - 2 * c);
    imgTopLeft->setGeometry(0, 0, 10, 10);
    imgTopRight->setGeometry(w - 10, 0, 10, 10);
    imgBottomLeft->setGeometry(0, h - 10, 10, 10);
    imgBottomRight->setGeometry(w - 10, h - 10, 10, 10);
    // Both banners stay inside the one-pixel border: at height 242 the bottom one starts at 206
    // and ends just above the border line at 241.
    imgTitleBanner->setGeometry(1, 1, w - 2, TitleHeight);
    imgBottomBanner->setGeometry(1, h - 1 - BottomHeight, w - 2, BottomHeight);
    // Drawn again at each layout, after setGeometry has given the labels their new size.
    TSWGraphics::FrameCutDrawImage(imgTitleBanner, QStringLiteral("head"), QStringLiteral("PNG"));
    TSWGraphics::FrameCutDrawImage(imgBottomBanner, QStringLiteral("bottom"),
                                   QStringLiteral("PNG"));
    lblTitle->setText(windowTitle());
    lblTitle->adjustSize();
    lblTitle->move(15, 7);
    // Placed from its actual width, as auto-sizing may change it: a 47-pixel button in a 362-pixel
    // window starts at 314, just inside the right border.
    imgClose->move(w - 1 - imgClose->width(), 1);

    // Stacking: banners at the back, the edges and corners over them, title and close on top.
    imgTitleBanner->lower();
    // A descendant's controls are neither lowered nor raised here, so they end up above the
    // banners and below the edges, title and close button.
    imgBottomBanner->lower();
    for (QLabel* piece : {imgTop, imgLeft, imgRight, imgBottom, imgTopLeft, imgTopRight,
                          imgBottomLeft, imgBottomRight})
        piece->raise();
    lblTitle->raise();
    imgClose->raise();
    // The mask has a fixed size and would cut off a window that has grown, so it is made anew with
    // each layout.
    setMask(RoundedRegion());
}

void TWnd::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    LayoutChrome();
}

bool TWnd::eventFilter(QObject* watched, QEvent* event) {
    // Events that the drag helper handles stop here; the rest, including those of other watched
    // objects, take the normal QDialog route.
    if ((watched == lblTitle || watched == imgTitleBanner) && FTitleDrag.Handle(this, event))
        return true;
    return QDialog::eventFilter(watched, event);
}
