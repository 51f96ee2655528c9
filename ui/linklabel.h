#pragma once

#include <QColor>
#include <QLabel>

// A label that acts as a link or a picture button: clicked on a left-button release inside it,
// or on Space or Enter while it has the focus, only while enabled. A disabled link is drawn
// grey; the focus shows as a ring in the skin's focus colour.
class TLinkLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(QColor focusColor READ FocusColor WRITE SetFocusColor)
public:
    explicit TLinkLabel(const QString& text = QString(), QWidget* parent = nullptr,
                        bool underlined = true);

    QColor FocusColor() const { return FFocusColor; }
    void SetFocusColor(const QColor& color);

Q_SIGNALS:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QColor FFocusColor{0x17, 0x50, 0x3a};
};
