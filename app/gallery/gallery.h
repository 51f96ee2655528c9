#pragma once

#include <QDir>
#include <QImage>
#include <QString>
#include <QStringList>

class QWidget;

// Renders the widget foundation's pictures, controls and dialogs to PNG files.
class TGallery {
public:
    explicit TGallery(const QDir& out) : FOut(out) {}

    void PictureSheets();
    void ResourceFiles();
    void ImageButtons();
    void SkinnedDialog();
    void InputQueryDialog();
    void MessageBoxes();
    void MainWindowBars();
    void Grid();

    const QStringList& Written() const { return FWritten; }
    const QStringList& Failures() const { return FFailures; }

private:
    void Save(const QImage& image, const QString& name);
    QImage Shot(QWidget* widget);

    QDir FOut;
    QStringList FWritten;
    QStringList FFailures;
};
