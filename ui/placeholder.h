#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QComboBox;
class QLineEdit;
class QWidget;

// The grey hint an entry shows while nothing has been typed. On entering: black text, and
// the hint is cleared while the tag is 0. On leaving: a text that is neither empty nor the
// hint stays, black, tag 1; otherwise the hint comes back, grey (128,128,128), tag 0.
// Works on a line edit or an editable combo box; the helper is a child of the control.
class TPlaceholder : public QObject {
    Q_OBJECT
public:
    static TPlaceholder* Attach(QLineEdit* edit, const QString& hint);
    static TPlaceholder* Attach(QComboBox* combo, const QString& hint);
    // The helper attached to a control, or null.
    static TPlaceholder* Of(const QWidget* control);

    // 0 while the hint shows, 1 once the user's text stands.
    int Tag() const { return FTag; }
    bool ShowsHint() const { return FTag == 0; }
    const QString& Hint() const { return FHint; }
    // The user's text, or empty while the hint shows.
    QString Text() const;
    // Sets the user's text (black, tag 1); an empty text shows the hint again.
    void SetText(const QString& text);
    // Shows the hint again (grey, tag 0).
    void Reset();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TPlaceholder(QWidget* control, const QString& hint);
    QString ControlText() const;
    void SetControlText(const QString& text);
    void SetGrey(bool grey);
    void Enter();
    void Leave();

    QPointer<QWidget> FControl;
    QString FHint;
    int FTag = 0;
    bool FGrey = false;
};
