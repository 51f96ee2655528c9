#pragma once

#include <QDir>
#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>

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

    // The screens' scenes, each in a file of its own (scenes_<area>.cpp), registered with
    // TROVEX_GALLERY_SCENE and run after the foundation's in the order of their names.
    using TScene = std::function<void(TGallery&)>;
    static bool AddScene(const char* name, TScene scene);
    void Scenes();

    const QStringList& Written() const { return FWritten; }
    const QStringList& Failures() const { return FFailures; }

    void Save(const QImage& image, const QString& name);
    QImage Shot(QWidget* widget);
    void Fail(const QString& failure) { FFailures.append(failure); }
    const QDir& Out() const { return FOut; }

private:
    QDir FOut;
    QStringList FWritten;
    QStringList FFailures;
};

#define TROVEX_GALLERY_CONCAT2(a, b) a##b
#define TROVEX_GALLERY_CONCAT(a, b) TROVEX_GALLERY_CONCAT2(a, b)
// TROVEX_GALLERY_SCENE("shops-search") { g.Save(g.Shot(&frame), "shops-search.png"); }
#define TROVEX_GALLERY_SCENE(name)                                                                 \
    static void TROVEX_GALLERY_CONCAT(GalleryScene_, __LINE__)(TGallery & g);                      \
    static const bool TROVEX_GALLERY_CONCAT(GallerySceneAdded_, __LINE__) =                        \
        TGallery::AddScene(name, &TROVEX_GALLERY_CONCAT(GalleryScene_, __LINE__));                 \
    static void TROVEX_GALLERY_CONCAT(GalleryScene_, __LINE__)(TGallery & g)
