#pragma once

#include <QList>
#include <QPixmap>
#include <QSize>
#include <QStringList>

// A list of same-sized pictures that grids and controls pick from by index.
class TImageList {
public:
    explicit TImageList(QSize size = QSize(16, 16)) : FSize(size) {}

    QSize Size() const { return FSize; }
    int Count() const { return static_cast<int>(FImages.size()); }
    void Add(const QPixmap& image) { FImages.append(image); }
    void Clear() {
        FImages.clear();
        FNames.clear();
    }
    // What each picture says, by index (tooltips and screen readers); empty when unnamed.
    void SetNames(const QStringList& names) { FNames = names; }
    QString Name(int index) const {
        return index >= 0 && index < FNames.size() ? FNames.at(index) : QString();
    }
    // A null pixmap for an index out of range (a grade or level the list does not know).
    QPixmap Image(int index) const {
        return index >= 0 && index < FImages.size() ? FImages.at(index) : QPixmap();
    }

private:
    QSize FSize;
    QList<QPixmap> FImages;
    QStringList FNames;
};
