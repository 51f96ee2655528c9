#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

class QWidget;

// What leaves the program or asks a person, beside the message box and input query of
// uisystem.h: the save-file dialog and opening a link in the browser. Each has one real
// implementation; a test installs a handler in its place and gets the previous one back.
namespace TSWSystem {

// The answer of a save-file dialog: the chosen path and the index of the chosen type in
// `filters` (0-based); an empty path when cancelled.
struct TSaveFileAnswer {
    QString path;
    int filterIndex = 0;
};

// Asks for a file to save to. `filters` are the type lines ("Excel 文件(*.xls)"), shown in
// this order with `filterIndex` preselected; `defaultName` is the suggested file name.
TSaveFileAnswer SaveFileDialog(QWidget* parent, const QString& caption, const QString& defaultName,
                               const QStringList& filters, int filterIndex = 0);

using TSaveFileHandler =
    std::function<TSaveFileAnswer(const QString& caption, const QString& defaultName,
                                  const QStringList& filters, int filterIndex)>;
TSaveFileHandler SetSaveFileHandler(TSaveFileHandler handler);

// Opens a link taken from a page or typed by the user, only when it is an http or https
// address with a host (see web/weblink.h). Returns false, opening nothing, otherwise. When
// no browser opens it, a message box shows the address (NoBrowserText) and it returns false.
bool OpenBrowsableUrl(const QString& text);
QString NoBrowserText(const QUrl& url);

// Receives every URL that would be opened (already checked); returns whether it opened.
using TOpenUrlHandler = std::function<bool(const QUrl& url)>;
TOpenUrlHandler SetOpenUrlHandler(TOpenUrlHandler handler);

// Replaces InputQuery while installed: gets the caption, the prompt and the value shown,
// returns true with the new value to answer "确定", false to answer "取消".
using TInputQueryHandler =
    std::function<bool(const QString& caption, const QString& prompt, QString& value)>;
TInputQueryHandler SetInputQueryHandler(TInputQueryHandler handler);

} // namespace TSWSystem
