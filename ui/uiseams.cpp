/*
 * Keeps one replaceable handler each for the save dialog, the browser and the input query. A call
 * first looks for an installed handler and uses the real implementation only when there is none.
 * The setters swap handlers and return the old one, so a caller can restore it; installing an
 * empty function brings the real implementation back.
 */
#include "ui/uiseams.h"

#include "ui/uisystem.h"
#include "web/weblink.h"

#include <QDesktopServices>
#include <QFileDialog>

namespace TSWSystem {

namespace {

// The handler is created on first use, so it can be set or called during static initialisation as
// well.
TSaveFileHandler& SaveHandler() {
    static TSaveFileHandler handler;
    return handler;
}

TOpenUrlHandler& UrlHandler() {
    static TOpenUrlHandler handler;
    return handler;
}

} // namespace

// Stands outside the unnamed namespace because InputQuery in uisystem.cpp declares and calls it.
TInputQueryHandler& InputQueryHandlerRef() {
    static TInputQueryHandler handler;
    return handler;
}

TSaveFileAnswer SaveFileDialog(QWidget* parent, const QString& caption, const QString& defaultName,
                               const QStringList& filters, int filterIndex) {
    if (SaveHandler())
        return SaveHandler()(caption, defaultName, filters, filterIndex);
    QFileDialog dialog(parent, caption);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Overwriting is asked by the caller in its own words.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setNameFilters(filters);
    // An index outside the list is ignored and the dialog keeps its own preselection.
    if (filterIndex >= 0 && filterIndex < filters.size())
        dialog.selectNameFilter(filters.at(filterIndex));
    dialog.selectFile(defaultName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    // indexOf gives -1 when the selected filter is not found in the list; qMax turns that into 0,
    // so the index is never negative.
    return {dialog.selectedFiles().first(),
            static_cast<int>(qMax<qsizetype>(0, filters.indexOf(dialog.selectedNameFilter())))};
}

TSaveFileHandler SetSaveFileHandler(TSaveFileHandler handler) {
    TSaveFileHandler previous = std::move(SaveHandler());
    SaveHandler() = std::move(handler);
    return previous;
}

bool OpenBrowsableUrl(const QString& text) {
    const QUrl url = BrowsableUrl(text);
    if (url.isEmpty())
        return false;
    // A handler that returns false leads to the message box too, just like a failed openUrl.
    const bool opened = UrlHandler() ? UrlHandler()(url) : QDesktopServices::openUrl(url);
    if (!opened)
        // No browser opener (xdg-open) answered: the address is shown so it can be copied.
        MessageBox(NoBrowserText(url), MB_OK | MB_ICONWARNING);
    return opened;
}

QString NoBrowserText(const QUrl& url) {
    // The encoded form keeps spaces and non-ASCII characters as percent codes. They survive arg,
    // which does not scan the text it has inserted.
    return QStringLiteral("无法打开浏览器（请安装 xdg-utils），请复制网址到浏览器中打开：\n%1")
        .arg(url.toString(QUrl::FullyEncoded));
}

TOpenUrlHandler SetOpenUrlHandler(TOpenUrlHandler handler) {
    TOpenUrlHandler previous = std::move(UrlHandler());
    UrlHandler() = std::move(handler);
    return previous;
}

TInputQueryHandler SetInputQueryHandler(TInputQueryHandler handler) {
    TInputQueryHandler previous = std::move(InputQueryHandlerRef());
    InputQueryHandlerRef() = std::move(handler);
    return previous;
}

} // namespace TSWSystem
