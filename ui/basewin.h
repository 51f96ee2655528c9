#pragma once

#include "ui/titledrag.h"

#include <QDialog>
#include <QPoint>

class QLabel;
class TSMImgBtn;

// Base of every skinned dialog: no system frame, the rounded outline, border and corner
// pictures, the title banner with its label, and a close button. ShowModal reports FResult,
// which a descendant sets just before it closes itself on success.
class TWnd : public QDialog {
    Q_OBJECT
public:
    static constexpr int DesignWidth = 362;
    static constexpr int DesignHeight = 242;
    static constexpr int TitleHeight = 25;
    static constexpr int BottomHeight = 35;

    explicit TWnd(QWidget* parent = nullptr, const QString& caption = QString());
    ~TWnd() override;

    // Shows the dialog modally; false unless the dialog closed itself with success.
    bool ShowModal();

    bool Result() const { return FResult; }

    void SetCaption(const QString& caption);

    // The controls descendants place their own controls around.
    QLabel* imgTitleBanner = nullptr;
    QLabel* imgLeft = nullptr;
    QLabel* imgRight = nullptr;
    QLabel* imgBottom = nullptr;
    QLabel* imgTopLeft = nullptr;
    QLabel* imgTopRight = nullptr;
    QLabel* imgBottomRight = nullptr;
    QLabel* imgBottomLeft = nullptr;
    TSMImgBtn* imgClose = nullptr;
    QLabel* lblTitle = nullptr;
    QLabel* imgBottomBanner = nullptr;
    QLabel* imgTop = nullptr;

    // The region the window is clipped to: the rounded outline.
    QRegion RoundedRegion() const;

protected:
    // Descendants close with success through this.
    void CloseWithResult(bool result);

    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    bool FResult = false;

private:
    void FormCreate();
    void LayoutChrome();

    TTitleDrag FTitleDrag;
};
