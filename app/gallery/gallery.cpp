/*
 * Draws the program's pictures, buttons, dialogs, bars and grid with sample content and saves them
 * as PNG files in one output folder. Picture sheets are painted straight into an image, while
 * widgets are shown, given a turn of the event loop and rendered by Shot. Both ways end in Save,
 * which notes a file as written or adds a failure and lets the run go on. A modal dialog blocks
 * its caller, so its picture is taken by a timer set beforehand, which also closes it. Further
 * scenes can be registered by name and draw through the same gallery object.
 */
#include "app/gallery/gallery.h"

#include "core/smsystem.h"
#include "customers/custcolumns.h"
#include "store/swdataset.h"
#include "ui/basewin.h"
#include "ui/cjkfont.h"
#include "ui/dbgrideh.h"
#include "ui/listscreen.h"
#include "ui/picturelib.h"
#include "ui/skinpalette.h"
#include "ui/smimgbtn.h"
#include "ui/swgraphics.h"
#include "ui/sysresobj.h"
#include "ui/uiseams.h"
#include "ui/uisystem.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <map>
#include <string>

namespace {

// Image pixels per logical unit on the painted sheets. A page 1000 wide is allocated 2000 pixels
// wide, and once the image has this device pixel ratio the painter still works in the 1000 units.
constexpr qreal SheetRatio = 2.0;

// The panel has no parent, so the caller must own it or give it one. The automatic fill is what
// makes it paint its Window colour when it ends up as a child of another widget.
QWidget* Panel(int w, int h, const QColor& color) {
    auto* panel = new QWidget;
    panel->resize(w, h);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, color);
    panel->setPalette(pal);
    panel->setAutoFillBackground(true);
    return panel;
}

// The label belongs to its parent and sits in no layout, so it is sized to its text here. A caller
// that changes the font afterwards has to call adjustSize again, as MainWindowBars does for the
// product name.
QLabel* Caption(QWidget* parent, const QString& text, int x, int y, const QColor& color) {
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
    label->move(x, y);
    label->adjustSize();
    return label;
}

// `dress` is one of the TSystemResObj setters and gives the button its pictures. Callers that line
// buttons up read width() as soon as this returns, so whatever settles the size has to happen in
// here. Group 0 is used for buttons that stand alone.
TSMImgBtn* Button(QWidget* parent, void (*dress)(TSMImgBtn*), int x, int y,
                  const QString& caption = QString(), int group = 0) {
    auto* button = new TSMImgBtn(parent);
    button->SetAutoSize(true);
    dress(button);
    button->SetCaption(caption);
    button->SetGroupIndex(group);
    button->move(x, y);
    return button;
}

// Runs `grab` on the next modal widget, then closes it.
void OnNextModal(const std::function<void(QWidget*)>& grab) {
    // Call this before the blocking modal call: the timer fires inside that dialog's own event
    // loop. `grab` is copied into the timer, but the locals it refers to must live until the
    // dialog returns, which they do because the dialog is closed only after `grab` has run.
    QTimer::singleShot(0, [grab] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr) {
            // No modal widget is up yet, so another turn of the event loop is awaited.
            OnNextModal(grab);
            return;
        }
        grab(modal);
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->done(QDialog::Rejected);
    });
}

} // namespace

namespace {
// The map is built on first use, so AddScene can be called while static objects of other source
// files are being initialised, in whatever order that happens.
std::map<std::string, TGallery::TScene>& SceneList() {
    static std::map<std::string, TGallery::TScene> scenes;
    return scenes;
}
} // namespace

// A second scene under the same name replaces the first. The constant result lets a registration
// be written as the initialiser of a static variable.
bool TGallery::AddScene(const char* name, TScene scene) {
    SceneList()[name] = std::move(scene);
    return true;
}

// Scenes run in the order of their names, not in the order they were added, because the map is
// sorted by name.
void TGallery::Scenes() {
    for (const auto& [name, scene] : SceneList())
        scene(*this);
}

// A null image means that no picture was taken, for example when a modal grab did not run, and it
// counts as a failure like a file that cannot be written. The output folder must already exist,
// since QImage::save does not create it.
void TGallery::Save(const QImage& image, const QString& name) {
    if (image.isNull() || !image.save(FOut.filePath(name), "PNG")) {
        FFailures.append(QStringLiteral("could not write ") + name);
        return;
    }
    FWritten.append(name);
}

// Showing the widget and processing events lets polishing, layout and pending resizes happen
// before the size is read. The widget is still visible afterwards, so it can be changed and shot
// again, as Grid does.
QImage TGallery::Shot(QWidget* widget) {
    widget->show();
    QApplication::processEvents();
    const qreal dpr = widget->devicePixelRatioF();
    // Allocated in device pixels: a widget 500 wide on a screen of ratio 1.5 gives an image 750
    // pixels wide.
    QImage image(widget->size() * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    // A new QImage has undefined content, and pixels outside a shaped window are not rendered, so
    // they have to be made transparent first.
    image.fill(Qt::transparent);
    // Honour a window shape (the rounded skinned dialogs).
    const QRegion region = widget->mask().isEmpty() ? QRegion(widget->rect()) : widget->mask();
    widget->render(&image, QPoint(), region, QWidget::DrawWindowBackground | QWidget::DrawChildren);
    return image;
}

// Each library gets one sheet, made in two passes over the same list of names: the first places
// the cells and so finds the page height, the second paints into them. Both passes must use the
// same order, width limit and label text, or pictures and cells no longer match.
void TGallery::PictureSheets() {
    const struct {
        TPictureLib lib;
        const char* file;
        const char* title;
    } sheets[] = {{TPictureLib::Frame, "pictures-frame.png", "窗口与按钮 (frame)"},
                  {TPictureLib::Fun, "pictures-fun.png", "功能按钮 (fun)"},
                  {TPictureLib::Taobao, "pictures-marketplace.png", "信用、等级与在线 (taobao)"}};
    for (const auto& sheet : sheets) {
        const QStringList names = TPictureLibrary::Names(sheet.lib);
        const int pageWidth = 1000, gap = 14, labelHeight = 18;
        const QFont labelFont = CjkFont::PixelFont(11);
        const QFontMetrics labelMetrics(labelFont);
        // Used for measuring as well as for drawing, so a cell is wide enough for its label.
        const auto label = [&sheet](const QString& name) {
            return name + QStringLiteral(" · ") + TPictureLibrary::TypeOf(sheet.lib, name);
        };
        // Lay out first to know the height; a cell is as wide as its picture or its label.
        QList<QRect> cells;
        // Starting at 44 leaves room for the sheet's title, which is drawn from 8 to 36.
        int x = gap, y = 44, rowHeight = 0;
        for (const QString& name : names) {
            QSize size = TPictureLibrary::DesignSize(sheet.lib, name);
            size.setWidth(qMin(size.width(), 420));
            const int cw =
                std::max({size.width(), 84, labelMetrics.horizontalAdvance(label(name))});
            const int ch = size.height() + labelHeight;
            // Starts a new row when the cell would cross the right margin. With cells 300 wide,
            // three fit at x 14, 328 and 642; the fourth would reach 1256, past 986, and goes back
            // to 14 below the tallest cell of the row.
            if (x + cw > pageWidth - gap) {
                x = gap;
                y += rowHeight + gap;
                rowHeight = 0;
            }
            cells.append(QRect(x, y, cw, ch));
            x += cw + gap;
            rowHeight = qMax(rowHeight, ch);
        }
        // The last row is not closed by a wrap, so its height is added here. An empty library
        // still gives a page 58 high with the title alone.
        QImage page(QSize(pageWidth, y + rowHeight + gap) * SheetRatio,
                    QImage::Format_ARGB32_Premultiplied);
        page.setDevicePixelRatio(SheetRatio);
        page.fill(SkinPalette::Surface());
        QPainter g(&page);
        g.setRenderHint(QPainter::Antialiasing);
        g.setFont(CjkFont::PixelFont(16, QFont::Bold));
        g.setPen(SkinPalette::AccentDeep());
        g.drawText(QRect(gap, 8, pageWidth, 28), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::fromUtf8(sheet.title));
        for (int i = 0; i < names.size(); ++i) {
            const QRect cell = cells.at(i);
            // Rendered at the page's ratio, so that the picture has the detail the sheet's pixels
            // can hold.
            const QImage picture = TPictureLibrary::Render(sheet.lib, names.at(i), SheetRatio);
            const QSize size = TPictureLibrary::DesignSize(sheet.lib, names.at(i));
            const QRect area(cell.topLeft(), QSize(qMin(size.width(), 420), size.height()));
            // Chrome pictures are drawn for the dark banner or the dialog colour; show them
            // on the colour they are used on.
            g.fillRect(area, SkinPalette::Background());
            // A picture wider than 420 is cut off, not shrunk; without the clip it would run into
            // the next cell. Clipping is turned off again before the label, which lies below the
            // clipped area.
            g.setClipRect(area);
            g.drawImage(area.topLeft(), picture);
            g.setClipping(false);
            g.setFont(labelFont);
            g.setPen(SkinPalette::MutedText());
            // QRect::bottom() is the last row inside the rectangle: a picture at 44 with height 20
            // has bottom 63, so its label starts at 65, one free row below it.
            g.drawText(QRect(cell.left(), area.bottom() + 2, cell.width(), labelHeight),
                       Qt::AlignLeft | Qt::AlignVCenter, label(names.at(i)));
        }
        // The painter must be finished with the image before it is saved.
        g.end();
        Save(page, QString::fromLatin1(sheet.file));
    }
}

// Shows the loose picture files of the program's resource folder, not the picture library. Two
// sides, four families and five grades make 40 grade files, followed by three background files. A
// file that cannot be loaded becomes a failure, and the sheet is saved without it.
void TGallery::ResourceFiles() {
    const QString resource = TSWSystem::GetAppPath() + QStringLiteral("resource/");
    const QStringList families = {QStringLiteral("red"), QStringLiteral("blue"),
                                  QStringLiteral("cap"), QStringLiteral("crown")};
    // Tall enough for the 127-pixel title tile drawn below the grades.
    QImage page(QSize(760, 330) * SheetRatio, QImage::Format_ARGB32_Premultiplied);
    page.setDevicePixelRatio(SheetRatio);
    page.fill(SkinPalette::Background());
    QPainter g(&page);
    g.setFont(CjkFont::PixelFont(13, QFont::Bold));
    g.setPen(SkinPalette::AccentDeep());
    const struct {
        const char* folder;
        const char* prefix;
        int x;
    } sides[] = {{"卖家信用", "s_", 16}, {"买家信用", "b_", 390}};
    for (const auto& side : sides) {
        g.setFont(CjkFont::PixelFont(13, QFont::Bold));
        g.drawText(QPoint(side.x, 24),
                   QStringLiteral("resource/") + QString::fromUtf8(side.folder));
        for (int f = 0; f < families.size(); ++f) {
            for (int i = 1; i <= 5; ++i) {
                // Gives names such as s_red_1.gif for the first side and b_crown_5.gif for the
                // second.
                const QString name = QString::fromLatin1(side.prefix) + families.at(f) +
                                     QLatin1Char('_') + QString::number(i) + QStringLiteral(".gif");
                const QImage image(resource + QString::fromUtf8(side.folder) + QLatin1Char('/') +
                                   name);
                if (image.isNull()) {
                    FFailures.append(QStringLiteral("missing resource file ") + name);
                    // The position comes from the family and the grade, so a missing file leaves a
                    // gap and the others stay in place.
                    continue;
                }
                // The files are 1x pictures; the sheet shows them at their size.
                g.drawImage(
                    QRect(side.x + (i - 1) * 70, 40 + f * 40, image.width(), image.height()),
                    image);
            }
        }
    }
    int x = 16;
    for (const char* file : {"soft_bg", "bottombg", "mall"}) {
        const QImage image(resource + QString::fromLatin1(file) + QStringLiteral(".png"));
        if (image.isNull()) {
            FFailures.append(QStringLiteral("missing resource file ") + QString::fromLatin1(file));
            // Unlike the grades above, a missing file takes no room here, because x moves on only
            // after a drawing.
            continue;
        }
        // Centres the picture on y 250, the baseline of its name. A tile 127 high runs from 187 to
        // 314 and stays inside the page of 330.
        g.drawImage(QPoint(x, 210 - image.height() / 2 + 40), image);
        g.setFont(CjkFont::PixelFont(11));
        g.setPen(SkinPalette::MutedText());
        g.drawText(QPoint(x + image.width() + 6, 250),
                   QString::fromLatin1(file) + QStringLiteral(".png"));
        // The 110 units leave room for the file name drawn to the right of the picture.
        x += image.width() + 110;
    }
    g.end();
    Save(page, QStringLiteral("resource-files.png"));
}

// Puts the image buttons and picture labels in their different states on one panel of 900 by 520,
// at fixed positions. All the children belong to the panel and go with it when the function
// returns. Groups 1, 2 and 3 keep the function switches, the tabs and the class buttons apart from
// each other.
void TGallery::ImageButtons() {
    std::unique_ptr<QWidget> panel(Panel(900, 520, SkinPalette::Background()));
    const QColor ink = SkinPalette::AccentDeep();
    Caption(panel.get(), QStringLiteral("按钮：常态 / 悬停 / 按下 / 禁用"), 16, 12, ink);
    const QString captions[] = {QStringLiteral("收藏同行"), QStringLiteral("导出名单"),
                                QStringLiteral("重新查找"), QStringLiteral("停止查找")};
    // The fourth state is normal because the disabled look comes from setEnabled, not from a
    // button state.
    const TButtonState states[] = {TButtonState::btNormal, TButtonState::btMouseOn,
                                   TButtonState::btMouseDown, TButtonState::btNormal};
    for (int i = 0; i < 4; ++i) {
        TSMImgBtn* b = Button(panel.get(), TSystemResObj::SetButton, 16 + i * 110, 36, captions[i]);
        b->SetState(states[i]);
        b->setEnabled(i != 3);
    }
    Caption(panel.get(), QStringLiteral("搜索按钮"), 480, 12, ink);
    Button(panel.get(), TSystemResObj::SetShopSearch, 480, 34);
    Button(panel.get(), TSystemResObj::SetCustSearch, 590, 34)->SetState(TButtonState::btMouseOn);

    // The dark title area with the function switches, the tabs and the title buttons.
    auto* title = new QLabel(panel.get());
    // Made before the buttons that lie on it: sibling widgets stack in the order they are created,
    // so a later banner would cover them.
    title->setGeometry(16, 90, 868, 127);
    TSWSystem::CycleDrawImage(QStringLiteral("soft_bg"), title);
    TSMImgBtn* shop = Button(panel.get(), TSystemResObj::SetShopFun, 180, 100, {}, 1);
    Button(panel.get(), TSystemResObj::SetCustFun, 272, 100, {}, 1)
        ->SetState(TButtonState::btMouseOn);
    Button(panel.get(), TSystemResObj::SetFriendFun, 364, 100, {}, 1);
    shop->SetState(TButtonState::btMouseDown);
    TSMImgBtn* tab1 =
        Button(panel.get(), TSystemResObj::SetTabStart, 30, 187, QStringLiteral("找同行"), 2);
    Button(panel.get(), TSystemResObj::SetTabManage, 144, 187, QStringLiteral("同行管理"), 2);
    tab1->SetState(TButtonState::btMouseDown);
    // Right-aligned from the banner's right edge, a small gap between the window buttons
    // and the others.
    int x = 884;
    // Placed from right to left, starting at the banner's right edge (16 + 868 = 884). A button's
    // width is known only once it is dressed, so each is made at 0, its width is taken off x and
    // then it is moved.
    for (auto dress :
         {TSystemResObj::SetBtnClose, TSystemResObj::SetBtnMax, TSystemResObj::SetBtnMin,
          TSystemResObj::SetBtnMenu, TSystemResObj::SetBtnQQ, TSystemResObj::SetBtnFeed}) {
        if (dress == TSystemResObj::SetBtnMenu)
            x -= 10;
        TSMImgBtn* b = Button(panel.get(), dress, 0, 90);
        x -= b->width();
        b->move(x, 90);
    }
    Caption(panel.get(), QStringLiteral("标题按钮悬停 / 按下"), 480, 232, ink);
    // One row per state, so that the whole set fits beside the other sections.
    auto* strip = new QLabel(panel.get());
    strip->setGeometry(480, 254, 404, 44);
    TSWSystem::CycleDrawImage(QStringLiteral("soft_bg"), strip);
    int sy = 254;
    // Two rows of 22 fill the strip's height of 44, the hover row above the pressed one.
    for (const TButtonState s : {TButtonState::btMouseOn, TButtonState::btMouseDown}) {
        int sx = 480;
        for (auto dress :
             {TSystemResObj::SetBtnClose, TSystemResObj::SetBtnMax, TSystemResObj::SetBtnRestore,
              TSystemResObj::SetBtnMin, TSystemResObj::SetBtnPopMin, TSystemResObj::SetBtnMenu}) {
            TSMImgBtn* b = Button(panel.get(), dress, sx, sy);
            b->SetState(s);
            sx += b->width();
        }
        sy += 22;
    }

    Caption(panel.get(), QStringLiteral("分类面板（一组，只有一个按下）"), 16, 232, ink);
    auto* classes = Panel(180, 200, SkinPalette::Surface());
    // The panel takes ownership here. This has to come before Shot shows the panel, so that the
    // child is shown along with it.
    classes->setParent(panel.get());
    classes->move(16, 254);
    const QString names[] = {QStringLiteral("全部(1024)"), QStringLiteral("未分类(312)"),
                             QStringLiteral("老客户(88)"), QStringLiteral("潜在客户(506)"),
                             QStringLiteral("竞争对手(118)")};
    for (int i = 0; i < 5; ++i) {
        // The third class is pressed and the fourth hovered, so that the two looks can be compared
        // within one group.
        TSMImgBtn* b = Button(classes, TSystemResObj::SetClassPanel, 10, 8 + i * 30, names[i], 3);
        if (i == 2)
            b->SetState(TButtonState::btMouseDown);
        if (i == 3)
            b->SetState(TButtonState::btMouseOn);
    }

    Caption(panel.get(), QStringLiteral("图片控件：标志、连接状态、输入框、返回"), 220, 232, ink);
    auto* logo = new QLabel(panel.get());
    logo->move(220, 256);
    TSystemResObj::SetLogo(logo);
    logo->adjustSize();
    int ix = 272;
    for (auto dress :
         {TSystemResObj::SetConnected, TSystemResObj::SetDisConnect, TSystemResObj::SetReturn}) {
        auto* image = new QLabel(panel.get());
        image->move(ix, 268);
        dress(image);
        image->adjustSize();
        ix += 28;
    }
    auto* input = new QLabel(panel.get());
    input->move(220, 304);
    TSystemResObj::SetInputSmall(input);
    input->adjustSize();
    // The input picture is a plain label; the line edit lies over it without border or background,
    // so that the picture serves as its frame. It is created after the label and is therefore on
    // top.
    auto* edit = new QLineEdit(panel.get());
    edit->setPlaceholderText(QStringLiteral("请输入同行店铺掌柜名"));
    edit->setStyleSheet(QStringLiteral("border: none; background: transparent;"));
    edit->setGeometry(228, 308, 240, 26);
    auto* inputBig = new QLabel(panel.get());
    inputBig->move(220, 350);
    TSystemResObj::SetInputBig(inputBig);
    inputBig->adjustSize();
    auto* key = new QLineEdit(QStringLiteral("连衣裙 夏季新款"), panel.get());
    key->setStyleSheet(QStringLiteral("border: none; background: transparent;"));
    key->setGeometry(228, 354, 360, 26);

    Caption(panel.get(), QStringLiteral("禁用的分类按钮（雕刻字）"), 220, 400, ink);
    TSMImgBtn* disabled =
        Button(panel.get(), TSystemResObj::SetClassPanel, 220, 420, QStringLiteral("不可用的分类"));
    disabled->setEnabled(false);
    Save(Shot(panel.get()), QStringLiteral("image-buttons.png"));
}

namespace {

// A login-like dialog on the skinned base, as the account screens will build it.
class TFmGallerySample : public TWnd {
public:
    // Sizes the window first, since the buttons are placed from height(): 260 - 33 puts them at
    // 227. The banner is set in by one unit on each side, which leaves the window's edge visible.
    explicit TFmGallerySample(QWidget* parent) : TWnd(parent, QStringLiteral("用户登录")) {
        resize(DesignWidth, 260);
        auto* banner = new QLabel(this);
        banner->setGeometry(1, 1 + TitleHeight, DesignWidth - 2, 92);
        TSWGraphics::FrameCutDrawImage(banner, QStringLiteral("logintitle"), QStringLiteral("PNG"));
        const QColor ink = SkinPalette::Text();
        Caption(this, QStringLiteral("账　号："), 48, 134, ink);
        auto* user = new QComboBox(this);
        user->setEditable(true);
        user->addItem(QStringLiteral("小王的店"));
        user->setGeometry(110, 130, 200, 24);
        Caption(this, QStringLiteral("密　码："), 48, 166, ink);
        auto* pass = new QLineEdit(QStringLiteral("secret"), this);
        pass->setEchoMode(QLineEdit::Password);
        pass->setGeometry(110, 162, 200, 24);
        auto* remember = new QCheckBox(QStringLiteral("记住密码"), this);
        remember->setChecked(true);
        remember->move(110, 192);
        TSMImgBtn* ok =
            Button(this, TSystemResObj::SetButton, 150, height() - 33, QStringLiteral("登录"));
        TSMImgBtn* cancel =
            Button(this, TSystemResObj::SetButton, 254, height() - 33, QStringLiteral("取消"));
        cancel->SetState(TButtonState::btMouseOn);
        ok->raise();
        cancel->raise();
        // The close button comes from the base class and existed before these children, so it is
        // raised to stay above them.
        imgClose->raise();
    }
};

} // namespace

// These dialogs are only shown by Shot and not run modally, so no timer is needed and they can
// live on the stack.
void TGallery::SkinnedDialog() {
    TWnd plain(nullptr, QStringLiteral("提示"));
    Caption(&plain, QStringLiteral("这是一个空的皮肤对话框（362×242）。"), 30, 90,
            SkinPalette::Text());
    Save(Shot(&plain), QStringLiteral("dialog-skinned.png"));
    TFmGallerySample sample(nullptr);
    Save(Shot(&sample), QStringLiteral("dialog-login-sample.png"));
}

void TGallery::InputQueryDialog() {
    QImage shot;
    // The grab has to be waiting before InputQuery blocks. The dialog is then closed as rejected,
    // and the value it leaves is not used.
    OnNextModal([&shot, this](QWidget* modal) { shot = Shot(modal); });
    QString value = QStringLiteral("老客户");
    TSWSystem::InputQuery(QStringLiteral("添加分类"), QStringLiteral("请输入新的分类名称："),
                          value);
    Save(shot, QStringLiteral("dialog-inputquery.png"));
}

// Runs each box for real and takes its picture from inside its event loop. The number in a file
// name is the flags value passed to the box; the long text uses 48 a second time and is therefore
// named differently.
void TGallery::MessageBoxes() {
    const struct {
        int flags;
        QString text;
        QString file;
    } boxes[] = {
        {16, QStringLiteral("访问本地用户账户数据失败！"), QStringLiteral("messagebox-16.png")},
        {33, QStringLiteral("确定要停止查找吗？"), QStringLiteral("messagebox-33.png")},
        {36, QStringLiteral("确定查找【小王的店】同行客户吗？"),
         QStringLiteral("messagebox-36.png")},
        {48, QStringLiteral("请输入账号！"), QStringLiteral("messagebox-48.png")},
        {64, QStringLiteral("共收藏5个同行！"), QStringLiteral("messagebox-64.png")},
        // A long text wraps inside the box.
        {48,
         TSWSystem::NoBrowserText(QUrl(QStringLiteral(
             "https://shop.example.com/search.htm?q=%E8%BF%9E%E8%A1%A3%E8%A3%99&page=12"))),
         QStringLiteral("messagebox-long.png")}};
    for (const auto& box : boxes) {
        // A fresh image for each box: if a grab fails, Save reports it and does not store the
        // previous box's picture under this name.
        QImage shot;
        OnNextModal([&shot, this](QWidget* modal) { shot = Shot(modal); });
        TSWSystem::MessageBox(box.text, box.flags);
        Save(shot, box.file);
    }
    // Tab moved the focus to "否": the ring shows where Enter goes.
    QImage focused;
    OnNextModal([&focused, this](QWidget* modal) {
        // The button is found by its object name, and the focus is set before the shot. Without
        // such a button the box is still shot, with its focus unchanged.
        if (QWidget* no = modal->findChild<QWidget*>(QStringLiteral("btnNo")))
            no->setFocus(Qt::TabFocusReason);
        focused = Shot(modal);
    });
    TSWSystem::MessageBox(QStringLiteral("删除已选同行信息？"),
                          TSWSystem::MB_YESNO | TSWSystem::MB_ICONQUESTION);
    Save(focused, QStringLiteral("messagebox-focus.png"));
}

// Rebuilds the look of the main window's title area and status bar from plain labels and buttons,
// without creating the real window. The bottom bar at 176 with height 24 ends exactly at the
// panel's height of 200.
void TGallery::MainWindowBars() {
    std::unique_ptr<QWidget> window(Panel(950, 200, SkinPalette::Background()));
    auto* title = new QLabel(window.get());
    title->setGeometry(0, 0, 950, 127);
    TSWSystem::CycleDrawImage(QStringLiteral("soft_bg"), title);
    auto* logo = new QLabel(window.get());
    logo->move(18, 18);
    TSystemResObj::SetLogo(logo);
    logo->adjustSize();
    auto* product = Caption(window.get(), QStringLiteral("Trovex 2.2"), 66, 20, Qt::white);
    QFont big = product->font();
    big.setPointSize(14);
    big.setBold(true);
    product->setFont(big);
    // Caption sized the label for the default font, so the larger bold text would be cut off
    // without this.
    product->adjustSize();
    Caption(window.get(), QStringLiteral("欢迎您：小王的店"), 68, 46, QColor(255, 255, 255, 220));
    TSMImgBtn* shop = Button(window.get(), TSystemResObj::SetShopFun, 300, 12, {}, 1);
    Button(window.get(), TSystemResObj::SetCustFun, 392, 12, {}, 1);
    shop->SetState(TButtonState::btMouseDown);
    TSMImgBtn* tab1 =
        Button(window.get(), TSystemResObj::SetTabStart, 16, 97, QStringLiteral("找同行"), 2);
    Button(window.get(), TSystemResObj::SetTabManage, 130, 97, QStringLiteral("同行管理"), 2);
    tab1->SetState(TButtonState::btMouseDown);
    // Right to left from the window's edge as in ImageButtons, but without a gap before the menu
    // button.
    int x = 950;
    for (auto dress :
         {TSystemResObj::SetBtnClose, TSystemResObj::SetBtnMax, TSystemResObj::SetBtnMin,
          TSystemResObj::SetBtnMenu, TSystemResObj::SetBtnQQ, TSystemResObj::SetBtnFeed}) {
        TSMImgBtn* b = Button(window.get(), dress, 0, 0);
        x -= b->width();
        b->move(x, 0);
    }
    auto* bottom = new QLabel(window.get());
    bottom->setGeometry(0, 176, 950, 24);
    TSWSystem::CycleDrawImage(QStringLiteral("bottombg"), bottom);
    auto* state = new QLabel(window.get());
    state->setGeometry(10, 180, 16, 16);
    TSystemResObj::SetDisConnect(state);
    Caption(window.get(), QStringLiteral("未连接到数据中心"), 32, 181, SkinPalette::Text());
    Caption(window.get(), QStringLiteral("（主窗口标题区与状态栏的平铺背景）"), 16, 140,
            SkinPalette::MutedText());
    Save(Shot(window.get()), QStringLiteral("mainwindow-bars.png"));
}
// Fills a customer list and its trades with computed rows, so that each run gives the same data,
// and saves the grid twice: near the top with details, and at the end after a click on the tick
// title. The data sets are declared before the page, so the grid that points to them is destroyed
// first.
void TGallery::Grid() {
    TSWDataSet customers, trades;
    customers.OpenFields({{QStringLiteral("check"), TSWFieldType::Integer, {}},
                          {QStringLiteral("userId"), TSWFieldType::Integer, {}},
                          {QStringLiteral("taobaoID"), TSWFieldType::Text, {}},
                          {QStringLiteral("creditGrade"), TSWFieldType::Integer, {}},
                          {QStringLiteral("online"), TSWFieldType::Integer, {}},
                          {QStringLiteral("vipGrade"), TSWFieldType::Integer, {}},
                          {QStringLiteral("rateTime"), TSWFieldType::Text, {}}});
    trades.OpenFields({{QStringLiteral("userId"), TSWFieldType::Integer, {}},
                       {QStringLiteral("auctionTitle"), TSWFieldType::Text, {}},
                       {QStringLiteral("rateCash"), TSWFieldType::Real, {}},
                       {QStringLiteral("rateTime"), TSWFieldType::Text, {}}});
    trades.SetDisplayFormat(QStringLiteral("rateCash"), QStringLiteral("0.00元"));
    const QStringList nicks = {QStringLiteral("小鱼儿"),     QStringLiteral("晴天"),
                               QStringLiteral("sunny_shop"), QStringLiteral("阿木"),
                               QStringLiteral("lucky猫"),    QStringLiteral("清风徐来")};
    const QStringList items = {QStringLiteral("夏季新款连衣裙 雪纺碎花"),
                               QStringLiteral("纯棉短袖T恤 宽松百搭"),
                               QStringLiteral("真皮单肩包 通勤款")};
    customers.DisableControls();
    for (int i = 0; i < 1000; ++i) {
        customers.Append();
        // Ticks rows 2, 9, 16 and so on, so the first picture shows ticked and unticked rows.
        // Values are set by position, so the numbers must follow the field order given to
        // OpenFields.
        customers.SetValue(0, i % 7 == 2 ? 1 : 0);
        customers.SetValue(1, i);
        customers.SetValue(2, nicks.at(i % nicks.size()) + QString::number(1000 + i));
        customers.SetValue(3, (i * 7) % 21);
        customers.SetValue(4, i % 3 == 0 ? 1 : 0);
        customers.SetValue(5, i % 7);
        // Row 13 gives 2012-02-14 13:23. Days stop at 28, so the date is valid in every month.
        customers.SetValue(6, QStringLiteral("2012-%1-%2 1%3:2%4")
                                  .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                                  .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                                  .arg(i % 10)
                                  .arg(i % 10));
        // One, two or three trades in turn, 1999 in all. Each carries the customer's number as
        // userId, the field that SetMaster links on below.
        for (int t = 0; t < 1 + i % 3; ++t) {
            trades.Append();
            trades.SetValue(0, i);
            trades.SetValue(1, items.at((i + t) % items.size()));
            // Customer 4's second trade costs 39.9 + 12 + 1 = 52.9.
            trades.SetValue(2, 39.9 + (i % 50) * 3 + t);
            // The day is at most 1 + 2 + 19 = 22, so it stays within June.
            trades.SetValue(
                3, QStringLiteral("2012-06-%1").arg(1 + t + i % 20, 2, 10, QLatin1Char('0')));
        }
    }
    customers.Post();
    trades.Post();
    customers.EnableControls();
    // Ties the trades to the current customer through userId, so the detail grid follows the row
    // selected in the main grid.
    trades.SetMaster(&customers, QStringLiteral("userId"), QStringLiteral("userId"));

    std::unique_ptr<QWidget> page(Panel(760, 420, SkinPalette::Background()));
    auto* grid = new TDBGridEh(page.get());
    grid->setGeometry(8, 8, 744, 404);
    // The found customers' list as the window builds it.
    ListScreen::SetupGrid(grid, CustColumns::Found());
    grid->SetDataSet(&customers);
    grid->DetailGrid()->SetDataSet(&trades);
    ListScreen::SetupDetail(grid, CustColumns::FoundTrades(), 70);
    // The grid needs its real geometry before it can scroll to a row, so the page is shown and
    // laid out first.
    page->show();
    QApplication::processEvents();
    grid->setCurrentIndex(grid->model()->index(4, 1));
    // Comes after setCurrentIndex, which may scroll by itself. Row 2, the first ticked one, ends
    // up at the top, with the current row 4 two rows below it.
    grid->scrollTo(grid->model()->index(2, 0), QAbstractItemView::PositionAtTop);
    Save(Shot(page.get()), QStringLiteral("grid-1000-rows.png"));
    grid->ClickTickTitle();
    // Takes the detail area away for the second picture, which is about the rows at the end of the
    // list.
    grid->SetDetailHeight(0);
    grid->scrollToBottom();
    // Row 995 lies close to the last row, 999, so making it current keeps the view at the end of
    // the list.
    grid->setCurrentIndex(grid->model()->index(995, 1));
    Save(Shot(page.get()), QStringLiteral("grid-all-ticked-end.png"));
}
