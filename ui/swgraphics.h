#pragma once

#include "ui/picturelib.h"

#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QString>

// Fetches named pictures from the picture library and puts them into image controls (labels),
// pictures, PNG images or icons. A missing picture or one that does not decode leaves the
// target unchanged; the result says whether anything was assigned.
class TSWGraphics {
public:
    static bool LoadFrameResource(QLabel* image, const QString& name, const QString& type);
    static bool LoadFrameResource(QPixmap& picture, const QString& name, const QString& type);
    static bool LoadFramePngResource(QImage& png, const QString& name);
    static bool LoadFrameIcoResource(QIcon& icon, const QString& name);
    // Draws the picture unscaled at (0, 0) of the control; larger pictures are cut off.
    static bool FrameCutDrawImage(QLabel* image, const QString& name, const QString& type);
    static bool LoadFunResource(QLabel* image, const QString& name, const QString& type);
    static bool LoadFunResource(QPixmap& picture, const QString& name, const QString& type);
    static bool LoadTaobaoResource(QLabel* image, const QString& name, const QString& type);
    static bool LoadTaobaoResource(QPixmap& picture, const QString& name, const QString& type);
    static bool LoadTaobaoPngResource(QImage& png, const QString& name);

    // Decodes a library picture ("PNG" or "JPG"; other types are discarded).
    static bool LoadResource(TPictureLib lib, QPixmap& picture, const QString& name,
                             const QString& type);
    // The device pixel ratio pictures are rendered for: the primary screen's.
    static qreal DevicePixelRatio();
};
