#pragma once

#include <QString>
#include <QStringList>

class QWidget;
class TDBGridEh;

// What the desktop program remembers of an account's view between runs: the window's place
// and size, each grid's column widths and order, the last export folder and the keywords
// searched. Kept with QSettings in ~/.config/Trovex/Trovex.conf ($XDG_CONFIG_HOME), one group
// per account, never in the account's database.
class TViewMemory {
public:
    // An empty account remembers nothing and answers the defaults.
    explicit TViewMemory(const QString& account);

    // The account of the running session (SWGlobal), or none.
    static TViewMemory OfSession();

    void SaveWindow(const QWidget& window) const;
    bool RestoreWindow(QWidget& window) const;

    // Widths and order by field name, so that a grid whose columns change keeps the rest.
    void SaveGrid(const QString& key, const TDBGridEh& grid) const;
    bool RestoreGrid(const QString& key, TDBGridEh& grid) const;
    // Every grid below `root`, each under the path of object names that leads to it.
    void SaveGrids(const QWidget& root) const;
    void RestoreGrids(QWidget& root) const;

    // The folder of the last export; the first time the desktop's documents folder.
    QString ExportFolder() const;
    void SetExportFolder(const QString& folder) const;

    // The keywords searched, newest first, at most MaxKeywords.
    static constexpr int MaxKeywords = 20;
    QStringList Keywords() const;
    void AddKeyword(const QString& keyword) const;

private:
    QString Key(const QString& name) const;
    QString FGroup;
};
