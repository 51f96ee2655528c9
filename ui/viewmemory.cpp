/*
 * Saves and restores an account's view state through QSettings. The constructor turns the account
 * into a group name held in FGroup, Key puts that group before an entry name, and the save and
 * restore methods open Store just for the moment they need it, so no settings object is kept
 * between calls. An empty FGroup means no account: the methods then write nothing and answer
 * false, an empty list or the default folder.
 */
#include "ui/viewmemory.h"

#include "core/swglobal.h"
#include "ui/dbgrideh.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>
#include <QWidget>

namespace {

QSettings Store() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Trovex"),
                     QStringLiteral("Trovex"));
}

// Joins the object names from just below root down to the grid, with "_" for an unnamed level: a
// grid "items" in an unnamed panel of "sales" gives "sales._.items". Renaming or re-parenting a
// widget therefore loses its saved layout.
QString GridPath(const QWidget& root, const TDBGridEh& grid) {
    QStringList names;
    for (const QObject* o = &grid; o != nullptr && o != &root; o = o->parent())
        names.prepend(o->objectName().isEmpty() ? QStringLiteral("_") : o->objectName());
    return names.join(QLatin1Char('.'));
}

} // namespace

// Lower-casing makes "Anna" and "anna" share one group; "A/B" becomes "accounts/a%2Fb".
TViewMemory::TViewMemory(const QString& account) {
    // Account names may hold any character; a group name may not hold "/".
    if (!account.isEmpty())
        FGroup = QStringLiteral("accounts/") +
                 QString::fromLatin1(QUrl::toPercentEncoding(account.toLower()));
}

TViewMemory TViewMemory::OfSession() {
    return TViewMemory(SWGlobal != nullptr ? SWGlobal->LoginUser().id : QString());
}

// Callers test FGroup first, since an empty one would give an entry outside the account groups.
QString TViewMemory::Key(const QString& name) const {
    return FGroup + QLatin1Char('/') + name;
}

void TViewMemory::SaveWindow(const QWidget& window) const {
    if (FGroup.isEmpty())
        return;
    Store().setValue(Key(QStringLiteral("window/geometry")), window.saveGeometry());
}

bool TViewMemory::RestoreWindow(QWidget& window) const {
    if (FGroup.isEmpty())
        return false;
    const QByteArray geometry = Store().value(Key(QStringLiteral("window/geometry"))).toByteArray();
    return !geometry.isEmpty() && window.restoreGeometry(geometry);
}

void TViewMemory::SaveGrid(const QString& key, const TDBGridEh& grid) const {
    if (FGroup.isEmpty())
        return;
    // The grid keeps the user's widths in its columns (the stretched last one's excepted).
    QVariantMap widths;
    for (const TGridColumn& c : grid.Columns())
        widths.insert(c.FieldName, c.Width);
    QSettings store = Store();
    store.setValue(Key(QStringLiteral("grids/%1/order").arg(key)), grid.VisualOrder());
    store.setValue(Key(QStringLiteral("grids/%1/widths").arg(key)), widths);
}

bool TViewMemory::RestoreGrid(const QString& key, TDBGridEh& grid) const {
    if (FGroup.isEmpty())
        return false;
    QSettings store = Store();
    const QStringList order =
        store.value(Key(QStringLiteral("grids/%1/order").arg(key))).toStringList();
    const QVariantMap widths = store.value(Key(QStringLiteral("grids/%1/widths").arg(key))).toMap();
    if (order.isEmpty() && widths.isEmpty())
        return false;
    // Widths go in before SetVisualOrder, which applies them. A column with no saved width reads
    // as 0 and keeps its own, as does one saved at 5000 or more.
    for (int i = 0; i < grid.Columns().size(); ++i) {
        TGridColumn* column = grid.Column(i);
        const int width = widths.value(column->FieldName).toInt();
        if (width > 0 && width < 5000)
            column->Width = width;
    }
    // Applies the widths too.
    grid.SetVisualOrder(order);
    return true;
}

void TViewMemory::SaveGrids(const QWidget& root) const {
    for (const TDBGridEh* grid : root.findChildren<TDBGridEh*>())
        SaveGrid(GridPath(root, *grid), *grid);
}

void TViewMemory::RestoreGrids(QWidget& root) const {
    for (TDBGridEh* grid : root.findChildren<TDBGridEh*>())
        RestoreGrid(GridPath(root, *grid), *grid);
}

QString TViewMemory::ExportFolder() const {
    const QString last = FGroup.isEmpty()
                             ? QString()
                             : Store().value(Key(QStringLiteral("exportFolder"))).toString();
    // A remembered folder that has since been removed is passed over for the default.
    if (!last.isEmpty() && QDir(last).exists())
        return last;
    // Never the folder the program was started from.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return documents.isEmpty() ? QDir::homePath() : documents;
}

void TViewMemory::SetExportFolder(const QString& folder) const {
    if (!FGroup.isEmpty() && !folder.isEmpty())
        Store().setValue(Key(QStringLiteral("exportFolder")), QDir::cleanPath(folder));
}

QStringList TViewMemory::Keywords() const {
    if (FGroup.isEmpty())
        return {};
    return Store().value(Key(QStringLiteral("keywords"))).toStringList().mid(0, MaxKeywords);
}

// Moves a known word to the front instead of listing it twice: adding "b" to a, b, c gives b, a,
// c. A 21st word pushes out the oldest. The comparison is case-sensitive.
void TViewMemory::AddKeyword(const QString& keyword) const {
    const QString word = keyword.trimmed();
    if (FGroup.isEmpty() || word.isEmpty())
        return;
    QStringList words = Keywords();
    words.removeAll(word);
    words.prepend(word);
    Store().setValue(Key(QStringLiteral("keywords")), words.mid(0, MaxKeywords));
}
