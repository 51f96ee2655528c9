#pragma once

#include <QLabel>

// A label that acts as a link or a picture button: clicked on a left-button release inside it,
// only while enabled.
class TLinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit TLinkLabel(const QString& text = QString(), QWidget* parent = nullptr,
                        bool underlined = true);

Q_SIGNALS:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};
