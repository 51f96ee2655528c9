#pragma once

#include <QLabel>

// A one-line label whose text, when wider than the label, is drawn cut at a whole character
// and ended with "…"; text() keeps the whole text and the tooltip shows it. It may shrink
// below its text's width, so a long line never pushes its neighbours out.
class TElideLabel : public QLabel {
    Q_OBJECT
public:
    explicit TElideLabel(QWidget* parent = nullptr);
    explicit TElideLabel(const QString& text, QWidget* parent = nullptr);

    // The text as drawn now: the whole text, or its start and "…".
    QString ShownText() const;
    bool Cut() const { return ShownText() != text(); }

    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};
