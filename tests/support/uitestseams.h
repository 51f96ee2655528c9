#pragma once

// Stand-ins for what a person would answer in the screen tests: message boxes, input queries,
// save-file dialogs and opening links. Each installs itself for its lifetime.
#include "ui/uiseams.h"
#include "ui/uisystem.h"

#include <QApplication>
#include <QList>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <optional>

// Answers message boxes with `answer` (or the next of `answers`) and remembers what they said.
struct TMessageBoxRecorder {
    struct Call {
        QString text;
        int flags;
        QString caption;
    };
    QList<Call> calls;
    int answer = TSWSystem::IDOK;
    QList<int> answers; // taken first, one per box
    TSWSystem::TMessageBoxHandler previous;

    TMessageBoxRecorder() {
        previous = TSWSystem::SetMessageBoxHandler(
            [this](const QString& text, int flags, const QString& caption) {
                calls.append({text, flags, caption});
                return answers.isEmpty() ? answer : answers.takeFirst();
            });
    }
    ~TMessageBoxRecorder() { TSWSystem::SetMessageBoxHandler(std::move(previous)); }
    TMessageBoxRecorder(const TMessageBoxRecorder&) = delete;
    TMessageBoxRecorder& operator=(const TMessageBoxRecorder&) = delete;

    QStringList Texts() const {
        QStringList out;
        for (const Call& c : calls)
            out.append(c.text);
        return out;
    }
    QString Last() const { return calls.isEmpty() ? QString() : calls.last().text; }
};

// Answers input queries from a list: a value answers "确定", an empty optional "取消".
struct TInputQueryAnswerer {
    struct Call {
        QString caption;
        QString prompt;
        QString shown;
    };
    QList<Call> calls;
    QList<std::optional<QString>> answers;
    TSWSystem::TInputQueryHandler previous;

    TInputQueryAnswerer() {
        previous = TSWSystem::SetInputQueryHandler(
            [this](const QString& caption, const QString& prompt, QString& value) {
                calls.append({caption, prompt, value});
                if (answers.isEmpty() || !answers.first().has_value()) {
                    if (!answers.isEmpty())
                        answers.removeFirst();
                    return false;
                }
                value = *answers.takeFirst();
                return true;
            });
    }
    ~TInputQueryAnswerer() { TSWSystem::SetInputQueryHandler(std::move(previous)); }
    TInputQueryAnswerer(const TInputQueryAnswerer&) = delete;
    TInputQueryAnswerer& operator=(const TInputQueryAnswerer&) = delete;
};

// Answers save-file dialogs with a path and a type index (an empty path cancels).
struct TSaveFileAnswerer {
    struct Call {
        QString caption;
        QString defaultName;
        QStringList filters;
        int filterIndex;
    };
    QList<Call> calls;
    TSWSystem::TSaveFileAnswer answer;
    TSWSystem::TSaveFileHandler previous;

    TSaveFileAnswerer() {
        previous =
            TSWSystem::SetSaveFileHandler([this](const QString& caption, const QString& defaultName,
                                                 const QStringList& filters, int index) {
                calls.append({caption, defaultName, filters, index});
                return answer;
            });
    }
    ~TSaveFileAnswerer() { TSWSystem::SetSaveFileHandler(std::move(previous)); }
    TSaveFileAnswerer(const TSaveFileAnswerer&) = delete;
    TSaveFileAnswerer& operator=(const TSaveFileAnswerer&) = delete;
};

// Records the links that would open in the browser, opening none; `opens` false stands for a
// desktop without a browser opener.
struct TUrlRecorder {
    QList<QUrl> opened;
    bool opens = true;
    TSWSystem::TOpenUrlHandler previous;

    TUrlRecorder() {
        previous = TSWSystem::SetOpenUrlHandler([this](const QUrl& url) {
            opened.append(url);
            return opens;
        });
    }
    ~TUrlRecorder() { TSWSystem::SetOpenUrlHandler(std::move(previous)); }
    TUrlRecorder(const TUrlRecorder&) = delete;
    TUrlRecorder& operator=(const TUrlRecorder&) = delete;
};

// Runs `act` on the next modal widget once it is shown (for dialogs opened with exec()).
inline void OnModal(std::function<void(QWidget*)> act) {
    QTimer::singleShot(0, [act] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr) {
            OnModal(act);
            return;
        }
        act(modal);
    });
}
