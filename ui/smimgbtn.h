#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>

enum class TButtonState { btNormal, btMouseOn, btMouseDown };

// The program's button: one of three pictures (normal, mouse over, pressed) with an optional
// caption drawn over it. Buttons with the same non-zero GroupIndex under one parent act as
// radio buttons and stay pressed.
class TSMImgBtn : public QWidget {
    Q_OBJECT
public:
    explicit TSMImgBtn(QWidget* parent = nullptr);
    ~TSMImgBtn() override;

    const QPixmap& Picture() const { return FPicture; }
    const QPixmap& MouseOnPicture() const { return FMouseOnPic; }
    const QPixmap& MouseDownPicture() const { return FMouseDownPic; }
    void SetPicture(const QPixmap& picture);
    void SetMouseOnPicture(const QPixmap& picture);
    void SetMouseDownPicture(const QPixmap& picture);

    QString Caption() const { return FCaption; }
    void SetCaption(const QString& caption);

    TButtonState State() const { return FImgBtnState; }
    void SetState(TButtonState state);

    int GroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(int index) { FGroupIndex = index; }
    bool DownToNormal() const { return FDownToNormal; }
    void SetDownToNormal(bool value) { FDownToNormal = value; }
    bool RightSelect() const { return FRightSelect; }
    void SetRightSelect(bool value) { FRightSelect = value; }
    bool Selected() const { return FSelected; }

    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool value);
    bool Stretch() const { return FStretch; }
    void SetStretch(bool value);
    bool Proportional() const { return FProportional; }
    void SetProportional(bool value);
    bool Center() const { return FCenter; }
    void SetCenter(bool value);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool value);

    // The picture of the current state and where it is drawn in the client area.
    const QPixmap& CurrentPicture() const;
    QRect DestRect() const;

    // The group notification from a sibling that was pressed.
    void GroupNotify(int groupIndex, TSMImgBtn* sender);

    QSize sizeHint() const override;

Q_SIGNALS:
    void clicked();
    // Sent once each time this button presses its group (tests and screens count these).
    void groupPressed(int groupIndex);
    void stateChanged(TButtonState state);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void ChangeState(TButtonState state);
    void BroadcastGroup();
    void PictureChanged();

    QPixmap FPicture;
    QPixmap FMouseOnPic;
    QPixmap FMouseDownPic;
    QString FCaption;
    TButtonState FImgBtnState = TButtonState::btNormal;
    bool FDownToNormal = false;
    bool FRightSelect = false;
    bool FSelected = false;
    int FGroupIndex = 0;
    bool FStretch = false;
    bool FCenter = false;
    bool FTransparent = false;
    bool FDrawing = false;
    bool FProportional = false;
    bool FAutoSize = false;
};
