#include "ui/messagebox.h"

#include "ui/swgraphics.h"
#include "ui/uisystem.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <algorithm>

using namespace TSWSystem;

namespace {

struct TChoice {
    const char* name;
    QString text;
    int id;
};

QList<TChoice> ChoicesOf(int flags) {
    const TChoice ok{"btnOK", QStringLiteral("确定"), IDOK};
    const TChoice cancel{"btnCancel", QStringLiteral("取消"), IDCANCEL};
    const TChoice yes{"btnYes", QStringLiteral("是"), IDYES};
    const TChoice no{"btnNo", QStringLiteral("否"), IDNO};
    switch (flags & 0x0F) {
    case MB_OKCANCEL:
        return {ok, cancel};
    case MB_YESNOCANCEL:
        return {yes, no, cancel};
    case MB_YESNO:
        return {yes, no};
    default:
        return {ok};
    }
}

// The picture and the spoken name of the icon; no picture for a box without one.
struct TIcon {
    const char* picture;
    QString name;
};

TIcon IconOf(int flags) {
    switch (flags & 0xF0) {
    case MB_ICONSTOP:
        return {"boxstop", QStringLiteral("错误")};
    case MB_ICONQUESTION:
        return {"boxquestion", QStringLiteral("询问")};
    case MB_ICONWARNING:
        return {"boxwarning", QStringLiteral("警告")};
    case MB_ICONINFORMATION:
        return {"boxinfo", QStringLiteral("信息")};
    default:
        return {nullptr, QString()};
    }
}

constexpr int Margin = 20;
constexpr int IconSize = 32;
constexpr int ButtonWidth = 76;
constexpr int ButtonHeight = 26;
constexpr int ButtonGap = 8;
constexpr int MinWidth = 320;
constexpr int MaxTextWidth = 420;

} // namespace

TFmMessageBox::TFmMessageBox(const QString& text, int flags, const QString& caption,
                             QWidget* parent)
    : TWnd(parent, caption) {
    setObjectName(QStringLiteral("MessageBox"));
    setAccessibleName(caption);
    setAccessibleDescription(text);

    const TIcon icon = IconOf(flags);
    imgIcon = new QLabel(this);
    imgIcon->setObjectName(QStringLiteral("imgIcon"));
    if (icon.picture != nullptr) {
        TSWGraphics::LoadFrameResource(imgIcon, QString::fromLatin1(icon.picture),
                                       QStringLiteral("PNG"));
        imgIcon->setAccessibleName(icon.name);
        imgIcon->setToolTip(icon.name);
    } else {
        imgIcon->hide();
    }

    lblText = new QLabel(text, this);
    lblText->setObjectName(QStringLiteral("lblText"));
    lblText->setTextFormat(Qt::PlainText);
    lblText->setWordWrap(true);
    lblText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A text such as an address that could not be opened can be copied.
    lblText->setTextInteractionFlags(Qt::TextSelectableByMouse);

    const QList<TChoice> choices = ChoicesOf(flags);
    const auto offers = [&choices](int id) {
        return std::any_of(choices.begin(), choices.end(),
                           [id](const TChoice& c) { return c.id == id; });
    };
    FEscapeAnswer = offers(IDCANCEL) ? IDCANCEL : offers(IDNO) ? IDNO : IDOK;
    for (const TChoice& c : choices) {
        auto* button = new QPushButton(c.text, this);
        button->setObjectName(QString::fromLatin1(c.name));
        const int id = c.id;
        connect(button, &QPushButton::clicked, this, [this, id] {
            FAnswer = id;
            CloseWithResult(true);
        });
        Buttons.append(button);
    }
    Buttons.first()->setDefault(true);
    FAnswer = FEscapeAnswer;
    Layout();
    Buttons.first()->setFocus(Qt::OtherFocusReason);
}

TFmMessageBox::~TFmMessageBox() = default;

void TFmMessageBox::Layout() {
    const QFontMetrics fm(lblText->font());
    const int natural =
        fm.boundingRect(QRect(0, 0, MaxTextWidth, 100000), Qt::TextWordWrap, lblText->text())
            .width();
    const int textLeft = imgIcon->isVisibleTo(this) ? Margin + IconSize + 14 : Margin;
    const int buttons = static_cast<int>(Buttons.size());
    const int buttonsWidth = buttons * ButtonWidth + (buttons - 1) * ButtonGap;
    const int w = std::max(
        {MinWidth, textLeft + qMin(natural, MaxTextWidth) + Margin + 4, buttonsWidth + 2 * Margin});
    const int textWidth = w - textLeft - Margin;
    const int textHeight = qMax(IconSize, lblText->heightForWidth(textWidth));
    const int top = TitleHeight + 1 + Margin;
    const int h = top + textHeight + Margin + BottomHeight + 1;
    setFixedSize(w, h);
    imgIcon->setGeometry(Margin, top + (qMin(textHeight, 48) - IconSize) / 2, IconSize, IconSize);
    lblText->setGeometry(textLeft, top, textWidth, textHeight);
    int x = w - Margin - buttonsWidth;
    const int y = h - 1 - BottomHeight + (BottomHeight - ButtonHeight) / 2;
    for (QPushButton* button : Buttons) {
        button->setGeometry(x, y, ButtonWidth, ButtonHeight);
        x += ButtonWidth + ButtonGap;
    }
}

int TFmMessageBox::Run() {
    FAnswer = FEscapeAnswer;
    ShowModal();
    return FAnswer;
}

void TFmMessageBox::reject() {
    // Esc, the close button and the window manager's close answer like the box's cancel.
    FAnswer = FEscapeAnswer;
    TWnd::reject();
}
