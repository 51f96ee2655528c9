#include "ui/classpanel.h"

#include "ui/sysresobj.h"
#include "ui/uisystem.h"

#include <QMenu>
#include <QMouseEvent>

namespace {

// Four pixels narrower than the panel: 150 - 4 = 146.
constexpr int kButtonWidth = TClassPanel::PanelWidth - 4;

// True (and said) when the name may not be used for class `classId` (NothingChosen: a new one).
bool NameRefused(TClassStore& store, const QString& name, int32_t classId,
                 const QString& emptyText) {
    switch (store.CheckName(name, classId)) {
    case TClassStore::TNameCheck::Empty:
        TSWSystem::MessageBox(emptyText, TSWSystem::MB_ICONINFORMATION);
        return true;
    case TClassStore::TNameCheck::Taken:
        TSWSystem::MessageBox(QStringLiteral("此类别已经存在，请添加一个新类别名称！"),
                              TSWSystem::MB_ICONINFORMATION);
        return true;
    case TClassStore::TNameCheck::Ok:
        break;
    }
    return false;
}

} // namespace

bool AskNewClass(TSWUniDriver* db, TClassStore::TKind kind, const QString& caption,
                 const QString& prompt, TClassRec& added, bool createLater) {
    QString name;
    // Cancelling leaves `added` untouched, as does each later refusal, because it is assigned only
    // at the end.
    if (!TSWSystem::InputQuery(caption, prompt, name))
        return false;
    TClassStore store(db, kind);
    if (NameRefused(store, name, ClassIds::NothingChosen, QStringLiteral("请输入新建的类别名称！")))
        return false;
    TClassRec rec{createLater ? ClassIds::NothingChosen : 0, name, 0};
    // A deferred class skips both tests and needs no database here. An immediate one without a
    // database, or which the store fails to add, returns false with no message from this function.
    if (!createLater && (!db || !store.AddClass(rec)))
        return false;
    added = rec;
    return true;
}

// A class's button. A press shows nothing by itself: the pressed look belongs to the class
// the page lists, which the panel sets once the page has taken the click.
class TClassPanel::TClassButton : public TSMImgBtn {
public:
    TClassButton(const TClassRec& rec, QWidget* parent) : TSMImgBtn(parent), Class(rec) {}
    TClassRec Class;

protected:
    void mousePressEvent(QMouseEvent* event) override { QWidget::mousePressEvent(event); }
};

TClassPanel::TClassPanel(TSWUniDriver* db, TClassStore::TKind kind, const TClassPanelTexts& texts,
                         QWidget* parent)
    : QScrollArea(parent), FDb(db), FKind(kind), FTexts(texts) {
    setObjectName(QStringLiteral("pnlClass"));
    setAccessibleName(QStringLiteral("分类"));
    setFixedWidth(PanelWidth);
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FBox = new QWidget;
    FBox->setObjectName(QStringLiteral("pnlClassButtons"));
    setWidget(FBox);
    setContextMenuPolicy(Qt::CustomContextMenu);
    FBox->setContextMenuPolicy(Qt::CustomContextMenu);

    pmClass = new QMenu(this);
    pmClass->setObjectName(QStringLiteral("pmClass"));
    nNewClass = pmClass->addAction(QStringLiteral("添加分类"), this, &TClassPanel::NewClass);
    nNewClass->setObjectName(QStringLiteral("nNewClass"));
    nModClass = pmClass->addAction(QStringLiteral("修改分类"), this, &TClassPanel::ModClass);
    nModClass->setObjectName(QStringLiteral("nModClass"));
    nDelClass = pmClass->addAction(QStringLiteral("删除分类"), this, &TClassPanel::DelClass);
    nDelClass->setObjectName(QStringLiteral("nDelClass"));
    // Below the buttons the press lands on the viewport.
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { ShowMenu(FBox->mapFrom(viewport(), p)); });
    connect(FBox, &QWidget::customContextMenuRequested, this, &TClassPanel::ShowMenu);

    Rebuild();
}

TClassPanel::~TClassPanel() = default;

QList<TSMImgBtn*> TClassPanel::Buttons() const {
    QList<TSMImgBtn*> buttons;
    buttons.reserve(FButtons.size());
    for (TClassButton* b : FButtons)
        buttons.append(b);
    return buttons;
}

TClassPanel::TClassButton* TClassPanel::Find(int32_t classId) const {
    for (TClassButton* b : FButtons)
        if (b->Class.classId == classId)
            return b;
    return nullptr;
}

TSMImgBtn* TClassPanel::Button(int32_t classId) const {
    return Find(classId);
}

// Compares addresses and never reads through `button`, so null or a pointer that has left FButtons
// simply falls through to NothingChosen.
TClassRec TClassPanel::ClassOf(const TSMImgBtn* button) const {
    for (const TClassButton* b : FButtons)
        if (b == button)
            return b->Class;
    return {ClassIds::NothingChosen, QString(), 0};
}

// Inserts at index `at`, or appends when it is negative. FBox is the parent and so owns the
// button; FButtons only holds its place in the order.
TClassPanel::TClassButton* TClassPanel::AddButton(const TClassRec& rec, int at) {
    auto* b = new TClassButton(rec, FBox);
    b->setObjectName(QStringLiteral("btnClass%1").arg(rec.classId));
    b->SetGroupIndex(1);
    b->SetStretch(true);
    TSystemResObj::SetClassPanel(b);
    b->SetCaption(rec.className);
    b->setToolTip(rec.className);
    connect(b, &TSMImgBtn::clicked, this, [this, b] { Q_EMIT ClassClicked(b); });
    FButtons.insert(at < 0 ? FButtons.size() : at, b);
    // A child created after its parent became visible stays hidden until it is shown explicitly.
    b->show();
    PlaceButtons();
    return b;
}

void TClassPanel::PlaceButtons() {
    for (int i = 0; i < FButtons.size(); ++i)
        FButtons.at(i)->setGeometry(0, i * ButtonHeight, kButtonWidth, ButtonHeight);
    // The height sets the scroll range and never drops below one row: four buttons give 120, an
    // empty list still gives 30.
    FBox->resize(kButtonWidth, qMax(1, static_cast<int>(FButtons.size())) * ButtonHeight);
}

void TClassPanel::Rebuild() {
    // A button may be the sender of the click that led here: it goes later.
    for (TClassButton* b : FButtons) {
        b->hide();
        b->deleteLater();
    }
    FButtons.clear();
    FMenuButton = nullptr;
    AddButton({ClassIds::All, FTexts.allName, 0});
    TClassStore store(FDb, FKind);
    TClassList list;
    if (FDb && store.GetClassList(list) > 0)
        for (const TClassRec& rec : list.data)
            AddButton(rec);
    AddButton({ClassIds::Unclassified, UnclassifiedName, 0});
    SetListed(FListed);
    FCounts.clear();
}

void TClassPanel::SetListed(int32_t classId) {
    FListed = classId;
    if (TClassButton* b = Find(classId)) {
        // Pressing it from code releases the others of its group.
        b->SetState(TButtonState::btMouseDown);
        return;
    }
    for (TClassButton* b : FButtons)
        b->SetState(TButtonState::btNormal);
}

void TClassPanel::ShowCount(int32_t classId, int count) {
    TClassButton* b = Find(classId);
    if (b == nullptr)
        return;
    if (count < 0)
        FCounts.remove(classId);
    else
        FCounts.insert(classId, count);
    b->SetCaption(count < 0 ? b->Class.className
                            : QStringLiteral("%1(%2)").arg(b->Class.className).arg(count));
}

void TClassPanel::Recount() {
    if (FCounts.isEmpty())
        return;
    const std::optional<QHash<int32_t, int>> counts =
        FDb ? TClassStore(FDb, FKind).MemberCounts() : std::nullopt;
    for (const int32_t classId : FCounts.keys())
        ShowCount(classId, counts ? counts->value(classId, 0) : -1);
}

// Looks the remembered button up in the current list, so one that a rebuild has replaced is not
// returned and the listed class takes its place.
TClassPanel::TClassButton* TClassPanel::MenuClass() const {
    for (TClassButton* b : FButtons)
        if (b == FMenuButton.data())
            return b;
    return Find(FListed);
}

void TClassPanel::ShowMenu(const QPoint& boxPos) {
    if (!isEnabled())
        return;
    // The button under the pointer, else the listed one.
    FMenuButton = qobject_cast<TSMImgBtn*>(FBox->childAt(boxPos));
    const TClassButton* target = MenuClass();
    // User classes have ids above 0; the fixed entries (-1 and 0) can be neither renamed nor
    // deleted.
    const bool userClass = target != nullptr && target->Class.classId > 0;
    nModClass->setEnabled(userClass);
    nDelClass->setEnabled(userClass);
    nNewClass->setEnabled(true);
    // popup returns at once, so the chosen action runs later and finds its target through
    // FMenuButton.
    pmClass->popup(FBox->mapToGlobal(boxPos));
}

// With "全部", A, B and "未分类" in the list, the new button goes in at index 4 - 1 = 3. The listed
// class does not change and no signal is sent.
void TClassPanel::NewClass() {
    TClassRec rec;
    if (!AskNewClass(FDb, FKind, QStringLiteral("新类别"), QStringLiteral("请输入类别名称"), rec))
        return;
    // After the user's classes, before "未分类", where the next rebuild puts it too.
    AddButton(rec, static_cast<int>(FButtons.size()) - 1);
}

void TClassPanel::ModClass() {
    TClassButton* b = MenuClass();
    // Tested again because these slots are public and can be called without the menu's disabled
    // state.
    if (b == nullptr || b->Class.classId <= 0)
        return;
    QString name = b->Class.className;
    if (!TSWSystem::InputQuery(QStringLiteral("更改类别名称"), QStringLiteral("请输入类别新名称"),
                               name))
        return;
    TClassStore store(FDb, FKind);
    if (NameRefused(store, name, b->Class.classId, QStringLiteral("请输入类别名称！")))
        return;
    // The store comes first: when it refuses, the button keeps its old name and the page hears
    // nothing.
    if (!FDb || !store.ModClassName(name, b->Class.classId))
        return;
    b->Class.className = name;
    // This sets the bare name, so a count in the caption disappears until the next ShowCount.
    b->SetCaption(name);
    b->setToolTip(name);
    Q_EMIT ClassRenamed(b->Class.classId, name);
}

void TClassPanel::DelClass() {
    TClassButton* b = MenuClass();
    if (b == nullptr || b->Class.classId <= 0)
        return;
    const QString question = FTexts.deleteQuestion.arg(QStringLiteral("\n\r"), b->Class.className);
    if (TSWSystem::MessageBox(question, TSWSystem::MB_OKCANCEL | TSWSystem::MB_ICONQUESTION) !=
        TSWSystem::IDOK)
        return;
    const int32_t id = b->Class.classId;
    TClassStore store(FDb, FKind);
    if (!FDb || !store.DelClass(id)) {
        TSWSystem::MessageBox(QStringLiteral("删除类别失败！") + store.GetLastError(),
                              TSWSystem::MB_ICONSTOP);
        return;
    }
    FButtons.removeOne(b);
    FCounts.remove(id);
    FMenuButton = nullptr;
    b->hide();
    b->deleteLater();
    PlaceButtons();
    // Its rows went to "未分类".
    Recount();
    Q_EMIT ClassDeleted(id);
}
