#pragma once

#include "ui/basewin.h"

#include <QPointer>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QThread;
class TSWGlobal;
struct TWebSettings;

// A skinned account dialog that sends one service request at a time off the UI thread. While
// a request runs the dialog stays painted and can be dragged by its title, shows its progress
// text, and ignores every other click and key (Esc and the close button included).
class TAccountWnd : public TWnd {
    Q_OBJECT
public:
    TAccountWnd(TSWGlobal& session, QWidget* parent, const QString& caption);
    ~TAccountWnd() override;

    bool Busy() const { return FWorker != nullptr; }
    QLabel* lblTips = nullptr;

    // The network settings of the account service: the session's time-outs, no proxy (the
    // proxy setting is for the marketplace).
    static TWebSettings ServiceWeb(const TSWGlobal& session);

Q_SIGNALS:
    // A request ended and its answer has been handled (tests wait for it).
    void ServiceAnswered();

protected:
    // Sets the progress text and lets the dialog repaint before going on.
    void ShowTips(const QString& text);
    // Runs `work` on a worker thread; `done` runs on the UI thread once it has ended.
    void RunService(std::function<void()> work, std::function<void()> done);

    void reject() override;
    void closeEvent(QCloseEvent* event) override;

    TSWGlobal& FSession;

private:
    class TInputGuard;
    bool Ignored(QObject* watched, QEvent* event) const;

    std::unique_ptr<QThread> FWorker;
    std::unique_ptr<TInputGuard> FGuard;
};

// Discards a typed space in a password entry (a pasted text is taken as it is).
void DiscardTypedSpaces(QLineEdit* edit);

// A password must survive the GBK form its digest is taken over, or two different passwords
// would log in alike. When it would not, says so, focuses the entry and returns false.
bool CheckPasswordText(const QString& password, QLineEdit* edit);
