/*
 * Edits a customer filter record in a form laid out by fixed coordinates. Loading a record copies
 * it into the widgets and keeps the record itself; confirming writes the widgets back over that
 * kept record and closes with true, while cancelling closes with false and leaves it alone. What
 * the widgets cannot show, such as a time of day or the values of hidden rows, therefore survives
 * the round trip. The group boxes for credit and VIP levels are shortcuts that push their state
 * down to the single boxes, and only the single boxes are read back.
 */
#include "ui/customers/custsupersearch.h"

#include "core/smsystem.h"
#include "ui/swgraphics.h"
#include "ui/sysresobj.h"
#include "ui/uisystem.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>

namespace {

// The rows of saved customers only: the peers and the two rows of contact criteria.
constexpr int SavedRowsHeight = 90;

// Index r is the credit family here, in RowFiles and in the rows of five grades, so the orders
// must agree: r = 0 with grade 3 gives the box chkRed3 and the picture b_red_3.gif.
const char* const RowNames[4] = {"Red", "Blue", "Cap", "Crown"};
const char* const RowFiles[4] = {"b_red_", "b_blue_", "b_cap_", "b_crown_"};

// Reads an amount with surrounding blanks ignored: " 12.5 " gives 12.5. Empty text and text that
// is not a plain number, such as "abc" or "1,000" with its separator, give 0.
double ReadAmount(const QLineEdit* edit) {
    bool ok = false;
    const double v = edit->text().trimmed().toDouble(&ok);
    return ok ? v : 0;
}

// The shortest text that reads back as the same amount, never in exponent form.
QString AmountText(double v) {
    // A fixed number of decimals would round a stored amount as soon as the form is confirmed.
    // Here 0.125 shows as 0.125 and a million as 1000000, both of which ReadAmount takes back
    // exactly.
    return QString::number(v, 'f', QLocale::FloatingPointShortest);
}

// A picker keeps the day only: a date left as it was gives back the value it was shown.
QDateTime ReadDate(const QDateEdit* picker, const QDateTime& shown) {
    // Comparing only the day keeps the hours: a limit of 5 March 18:30 comes back as 18:30, not
    // midnight, if the day still matches.
    if (shown.isValid() && picker->date() == shown.date())
        return shown;
    // A missing date is displayed as today, so the day alone does not show that it was missing. As
    // long as the picker has reported no change, the date stays missing instead of becoming a
    // limit of today.
    if (!shown.isValid() && picker->property("untouched").toBool())
        return shown;
    // A newly picked day takes over the old time: 5 March 18:30 moved to 7 March gives 7 March
    // 18:30. With no earlier date it starts at midnight.
    return QDateTime(picker->date(), shown.isValid() ? shown.time() : QTime(0, 0));
}

} // namespace

TFmCustSuperSearch::TFmCustSuperSearch(QWidget* owner)
    : TWnd(owner, QStringLiteral("同行客户高级筛选")) {
    setObjectName(QStringLiteral("TFmCustSuperSearch"));
    resize(560, 420);
    // The helpers make every widget a child of the form, which places it and deletes it with the
    // form.
    const auto label = [this](const QString& text, int x, int y, int w = 90) {
        auto* l = new QLabel(text, this);
        l->setGeometry(x, y, w, 22);
        return l;
    };
    const auto note = [this](const QString& text, int x, int y) {
        auto* l = new QLabel(text, this);
        l->setGeometry(x, y, 200, 22);
        l->setStyleSheet(QStringLiteral("color: rgb(128,128,128);"));
        return l;
    };
    // y is the top of the current row and moves down with each block, so a row put in here shifts
    // those below it without touching their numbers.
    int y = TitleHeight + 12;
    QLabel* keyLabel = label(QStringLiteral("同行掌柜："), 16, y);
    edtKey = new QLineEdit(this);
    keyLabel->setBuddy(edtKey);
    edtKey->setObjectName(QStringLiteral("edtKey"));
    edtKey->setGeometry(110, y, 200, 22);
    note(QStringLiteral("(留空表示不限店铺)"), 318, y);

    y += 32;
    chkAll = new QCheckBox(QStringLiteral(" 买家信用级别"), this);
    chkAll->setObjectName(QStringLiteral("chkAll"));
    chkAll->setGeometry(16, y, 110, 22);
    note(QStringLiteral("(留空表示全选)"), 130, y);
    // Fills chkGrade and imgGrade row by row, 4 x 5 = 20 entries. Loading and confirming walk up
    // to TRank::Count and use each pointer unchecked, so the two counts must stay equal.
    for (int r = 0; r < 4; ++r) {
        const int rowY = y + 26 + r * 24;
        chkRow[r] = new QCheckBox(this);
        chkRow[r]->setObjectName(QStringLiteral("chk") + QLatin1String(RowNames[r]));
        chkRow[r]->setAccessibleName(QStringLiteral("全部") + TSystemResObj::CreditFamilyName(r));
        chkRow[r]->setGeometry(34, rowY, 20, 22);
        for (int i = 0; i < 5; ++i) {
            const int k = r * 5 + i;
            const QString num = QString::number(i + 1);
            chkGrade[k] = new QCheckBox(this);
            chkGrade[k]->setObjectName(QStringLiteral("chk") + QLatin1String(RowNames[r]) + num);
            chkGrade[k]->setGeometry(60 + i * 96, rowY, 20, 22);
            imgGrade[k] = new QLabel(this);
            imgGrade[k]->setObjectName(QStringLiteral("img") + QLatin1String(RowNames[r]) + num);
            // As wide as its i + 1 symbols: five would not fit in a fixed 70 at the right edge.
            imgGrade[k]->setGeometry(80 + i * 96, rowY, 16 * (i + 1) + 8, 22);
            // Grade names count from 1 while the boxes count from 0: r = 2, i = 2 is box 12 and
            // grade 13.
            const QString grade = TSystemResObj::CreditName(r * 5 + i + 1);
            chkGrade[k]->setAccessibleName(grade);
            imgGrade[k]->setToolTip(grade);
            imgGrade[k]->setAccessibleName(grade);
            imgGrade[k]->setAccessibleDescription(QStringLiteral("买家信用") + grade);
            // A missing picture file leaves the image empty.
            TSWSystem::LoadPicture(imgGrade[k],
                                   TSWSystem::GetAppPath() + QStringLiteral("resource/买家信用/") +
                                       QLatin1String(RowFiles[r]) + num + QStringLiteral(".gif"));
        }
        // A row box passes its state on to its five grades.
        connect(chkRow[r], &QCheckBox::clicked, this, [this, r](bool on) { SetRow(r, on); });
    }
    // Uses clicked, which setChecked does not emit. Ticking a row box from here therefore does not
    // reach its grades, and SetRow has to be called as well; loading a record sets off no such
    // chain either.
    connect(chkAll, &QCheckBox::clicked, this, [this](bool on) {
        for (int r = 0; r < 4; ++r) {
            chkRow[r]->setChecked(on);
            SetRow(r, on);
        }
    });

    // Skips the credit block: 26 for its heading, four rows of 24 and a gap of 8, 130 in all.
    y += 26 + 4 * 24 + 8;
    chkVip = new QCheckBox(QStringLiteral("买家等级"), this);
    chkVip->setObjectName(QStringLiteral("chkVip"));
    chkVip->setGeometry(16, y, 90, 22);
    note(QStringLiteral("(留空表示全选)"), 110, y);
    for (int i = 0; i < TVipGrade::Count; ++i) {
        chkVipLevel[i] = new QCheckBox(this);
        chkVipLevel[i]->setObjectName(QStringLiteral("chkVip") + QString::number(i));
        chkVipLevel[i]->setAccessibleName(TSystemResObj::VipName(i));
        chkVipLevel[i]->setGeometry(34 + i * 72, y + 26, 20, 22);
        imgVip[i] = new QLabel(this);
        imgVip[i]->setObjectName(QStringLiteral("imgVip") + QString::number(i));
        imgVip[i]->setGeometry(54 + i * 72, y + 26, 40, 22);
        imgVip[i]->setToolTip(TSystemResObj::VipName(i));
        imgVip[i]->setAccessibleName(TSystemResObj::VipName(i));
        imgVip[i]->setAccessibleDescription(QStringLiteral("买家等级") + TSystemResObj::VipName(i));
        TSWGraphics::LoadTaobaoResource(imgVip[i], QStringLiteral("vip") + QString::number(i),
                                        QStringLiteral("PNG"));
    }
    connect(chkVip, &QCheckBox::clicked, this, [this](bool on) {
        for (QCheckBox* box : chkVipLevel)
            box->setChecked(on);
    });

    y += 60;
    QLabel* wareLabel = label(QStringLiteral("宝贝信息："), 16, y);
    edtWare = new QLineEdit(this);
    wareLabel->setBuddy(edtWare);
    edtWare->setObjectName(QStringLiteral("edtWare"));
    edtWare->setGeometry(110, y, 200, 22);
    note(QStringLiteral("(留空表示不限宝贝)"), 318, y);

    y += 30;
    label(QStringLiteral("购买时间："), 16, y);
    const auto picker = [this](const char* name, int x, int y) {
        auto* p = new QDateEdit(this);
        p->setObjectName(QString::fromLatin1(name));
        p->setDisplayFormat(QStringLiteral("yyyy年M月d日"));
        p->setCalendarPopup(true);
        p->setGeometry(x, y, 150, 22);
        // Clears the mark that ReadDate looks at, once the shown day really changes.
        connect(p, &QDateEdit::dateChanged, p, [p] { p->setProperty("untouched", false); });
        return p;
    };
    dtpFromDate = picker("dtpFromDate", 110, y);
    label(QStringLiteral("~"), 266, y, 14);
    dtpEndDate = picker("dtpEndDate", 282, y);
    dtpFromDate->setAccessibleName(QStringLiteral("购买时间起"));
    dtpEndDate->setAccessibleName(QStringLiteral("购买时间止"));

    y += 30;
    label(QStringLiteral("购买金额："), 16, y);
    edtCashFrom = new QLineEdit(this);
    edtCashFrom->setObjectName(QStringLiteral("edtCashFrom"));
    edtCashFrom->setGeometry(110, y, 70, 22);
    edtCashFrom->setAccessibleName(QStringLiteral("购买金额起"));
    label(QStringLiteral("元"), 184, y, 16);
    label(QStringLiteral("~"), 204, y, 14);
    edtCashEnd = new QLineEdit(this);
    edtCashEnd->setObjectName(QStringLiteral("edtCashEnd"));
    edtCashEnd->setGeometry(222, y, 70, 22);
    edtCashEnd->setAccessibleName(QStringLiteral("购买金额止"));
    label(QStringLiteral("元"), 296, y, 16);
    note(QStringLiteral("(留空表示不限金额)"), 318, y);

    y += 30;
    label(QStringLiteral("旺旺是否在线："), 16, y);
    chkOnline = new QCheckBox(QStringLiteral("在线"), this);
    chkOnline->setObjectName(QStringLiteral("chkOnline"));
    chkOnline->setGeometry(110, y, 60, 22);
    note(QStringLiteral("(不勾选表示包含在线和不在线)"), 180, y);

    // "至少从%d个同行购买" with the number as a spin box in place of %d.
    y += 30;
    // The text is cut at its placeholder: at is 3, so left(3) stands before the spin box and
    // mid(5) after it.
    const QString peers = QStringLiteral("至少从%d个同行购买");
    const qsizetype at = peers.indexOf(QStringLiteral("%d"));
    QLabel* before = label(peers.left(at), 16, y, 50);
    spnPeers = new QSpinBox(this);
    spnPeers->setObjectName(QStringLiteral("spnPeers"));
    spnPeers->setRange(0, 999);
    spnPeers->setAccessibleName(QStringLiteral("至少从几个同行购买"));
    spnPeers->setGeometry(66, y, 56, 22);
    QLabel* after = label(peers.mid(at + 2), 128, y, 90);
    QLabel* hint = note(QStringLiteral("(0表示不限同行数)"), 222, y);
    // These widgets are shown and hidden together. One added to the peer or contact rows must be
    // listed too, or it would stay on the form when setShowPeers hides the rest.
    FPeerRow = {before, spnPeers, after, hint};

    // The contact criteria, two rows: "超过%d天未联系" with the days as a spin box.
    y += 30;
    const auto box = [this](const char* name, const QString& text, int x, int y, int w) {
        auto* b = new QCheckBox(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(x, y, w, 22);
        return b;
    };
    chkNeverContacted = box("chkNeverContacted", QStringLiteral("从未联系"), 16, y, 100);
    const QString days = QStringLiteral("超过%d天未联系");
    const qsizetype dayAt = days.indexOf(QStringLiteral("%d"));
    chkNotContacted = box("chkNotContacted", days.left(dayAt), 130, y, 56);
    spnDays = new QSpinBox(this);
    spnDays->setObjectName(QStringLiteral("spnDays"));
    spnDays->setAccessibleName(QStringLiteral("未联系天数"));
    // Starts at 1 because 0 days in the record means that this criterion is off.
    spnDays->setRange(1, 3650);
    spnDays->setGeometry(188, y, 56, 22);
    QLabel* daysAfter = label(days.mid(dayAt + 2), 248, y, 70);
    y += 30;
    chkExcludeFlagged = box("chkExcludeFlagged", QStringLiteral("排除勿扰"), 16, y, 100);
    chkExcludeNegative =
        box("chkExcludeNegative", QStringLiteral("排除给过差评的买家"), 130, y, 180);
    FPeerRow << chkNeverContacted << chkNotContacted << spnDays << daysAfter << chkExcludeFlagged
             << chkExcludeNegative;
    // The rows just laid out are still showing, so the form grows from 420 to 510 before the
    // buttons are placed against its bottom edge.
    resize(width(), height() + SavedRowsHeight);

    btnOK = new QPushButton(QStringLiteral("确定查找"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnOK->setGeometry(width() - 190, height() - BottomHeight + 5, 80, 26);
    btnCancel->setGeometry(width() - 100, height() - BottomHeight + 5, 80, 26);
    connect(btnOK, &QPushButton::clicked, this, &TFmCustSuperSearch::Confirm);
    connect(btnCancel, &QPushButton::clicked, this, [this] { CloseWithResult(false); });

    // The rows count as visible until they are hidden, even before the form is on screen, so this
    // call does its full work: it hides them, takes the 90 pixels back and moves the buttons up.
    setShowPeers(false);
    // Brings the widgets and the kept record into agreement, so that confirming without an earlier
    // load gives a filter made from defaults.
    setCustSearch(TCustSearch());
}

TFmCustSuperSearch::~TFmCustSuperSearch() = default;

// Sets the five grades of one family, for row 2 the boxes 10 to 14.
void TFmCustSuperSearch::SetRow(int row, bool on) {
    for (int i = 0; i < 5; ++i)
        chkGrade[row * 5 + i]->setChecked(on);
}

// A disabled entry is still filled on loading and read on confirming, so the seller passes through
// as it was.
void TFmCustSuperSearch::setEnableShop(bool enable) {
    edtKey->setEnabled(enable);
}

void TFmCustSuperSearch::setShowPeers(bool show) {
    // The height below changes by a step, so a repeated call with the same value must do nothing,
    // or the form would lose or gain another 90 pixels. isVisibleTo also answers correctly while
    // the form itself is not shown.
    if (show == spnPeers->isVisibleTo(this))
        return;
    for (QWidget* w : FPeerRow)
        w->setVisible(show);
    // Resized before the buttons move, because their place is worked out from the new height.
    resize(width(), height() + (show ? SavedRowsHeight : -SavedRowsHeight));
    btnOK->move(btnOK->x(), height() - BottomHeight + 5);
    btnCancel->move(btnCancel->x(), height() - BottomHeight + 5);
}

void TFmCustSuperSearch::setCustSearch(const TCustSearch& s) {
    FCustSearch = s;
    edtKey->setText(s.shopKey);
    edtWare->setText(s.ware);
    const QDate today = QDate::currentDate();
    dtpFromDate->setDate(s.fromTime.isValid() ? s.fromTime.date() : today);
    dtpEndDate->setDate(s.endTime.isValid() ? s.endTime.date() : today);
    // Must follow setDate, whose change signal clears the mark; set earlier, a missing date would
    // come back as a real one.
    dtpFromDate->setProperty("untouched", true);
    dtpEndDate->setProperty("untouched", true);
    edtCashFrom->setText(AmountText(s.cashFrom));
    edtCashEnd->setText(AmountText(s.cashEnd));
    chkOnline->setChecked(s.online);
    spnPeers->setValue(s.minPeers);
    chkNeverContacted->setChecked(s.neverContacted);
    chkNotContacted->setChecked(s.notContactedDays > 0);
    // With the criterion off, 30 is only a proposal in the box. It reaches the record when the
    // criterion is ticked, since Confirm otherwise writes 0.
    spnDays->setValue(s.notContactedDays > 0 ? s.notContactedDays : 30);
    chkExcludeFlagged->setChecked(s.excludeFlagged);
    chkExcludeNegative->setChecked(s.excludeNegative);
    for (int k = 0; k < TRank::Count; ++k)
        chkGrade[k]->setChecked(s.rank.flag(k));
    for (int i = 0; i < TVipGrade::Count; ++i)
        chkVipLevel[i]->setChecked(s.vipGrade.flag(i));
}

void TFmCustSuperSearch::Confirm() {
    TCustSearch& s = FCustSearch;
    s.shopKey = edtKey->text();
    s.ware = edtWare->text();
    s.online = chkOnline->isChecked();
    // The kept record still holds the moment that was shown, so it serves as the comparison before
    // it is overwritten.
    s.fromTime = ReadDate(dtpFromDate, s.fromTime);
    s.endTime = ReadDate(dtpEndDate, s.endTime);
    s.cashFrom = ReadAmount(edtCashFrom);
    s.cashEnd = ReadAmount(edtCashEnd);
    // Hidden rows are not read: the record keeps what was loaded, even a number outside the range
    // of its spin box.
    if (spnPeers->isVisibleTo(this)) {
        s.minPeers = spnPeers->value();
        s.neverContacted = chkNeverContacted->isChecked();
        s.notContactedDays = chkNotContacted->isChecked() ? spnDays->value() : 0;
        s.excludeFlagged = chkExcludeFlagged->isChecked();
        s.excludeNegative = chkExcludeNegative->isChecked();
    }
    for (int k = 0; k < TRank::Count; ++k)
        s.rank.flag(k) = chkGrade[k]->isChecked();
    for (int i = 0; i < TVipGrade::Count; ++i)
        s.vipGrade.flag(i) = chkVipLevel[i]->isChecked();
    // Closing comes last, so that the record is complete when the caller learns the result.
    CloseWithResult(true);
}
