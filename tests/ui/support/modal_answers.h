// Answers for what a command asks the user: file dialogs by a test double, the modal
// dialogs and message boxes by a timer that works them once they show.
#pragma once

#include "ui/file_dialogs.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace velura::ui::test {

// Hands out the queued answers in order; nothing (a cancel) once they run out. Records
// what each use asked.
class FakeFileDialogs final : public IFileDialogs {
public:
    struct Use {
        bool save;
        QString title, filter;
        bool askOverwrite;
    };

    std::optional<TFileChoice> Open(const QString& title, const QString& filter) override
    {
        uses.push_back({false, title, filter, false});
        return Next();
    }
    std::optional<TFileChoice> Save(const QString& title, const QString& filter, bool askOverwrite) override
    {
        uses.push_back({true, title, filter, askOverwrite});
        return Next();
    }
    void Answer(std::filesystem::path file, int filterIndex = 0) { answers.push_back(TFileChoice{std::move(file), filterIndex}); }
    void Cancel() { answers.push_back(std::nullopt); }

    std::deque<std::optional<TFileChoice>> answers;
    std::vector<Use> uses;

private:
    std::optional<TFileChoice> Next()
    {
        if (answers.empty())
            return std::nullopt;
        auto next = answers.front();
        answers.pop_front();
        return next;
    }
};

// Works each modal widget that shows, one answer per showing in order, as soon as it is the
// active modal widget; records the class and object name of each it saw (not the widget,
// which is often gone by the time the test looks). The program's dialogs are made once and
// shown again and again: a showing ends when the widget hides.
class ModalAnswers {
public:
    struct Seen {
        QString className, objectName;
    };
    ModalAnswers()
    {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start();
        qApp->installEventFilter(&hides_);
    }
    ~ModalAnswers() { qApp->removeEventFilter(&hides_); }
    ModalAnswers(const ModalAnswers&) = delete;
    ModalAnswers& operator=(const ModalAnswers&) = delete;

    void Then(std::function<void(QWidget&)> answer) { answers_.push_back(std::move(answer)); }
    std::size_t Left() const { return answers_.size(); }
    std::vector<Seen> seen;

private:
    // Ends the showing that was answered when its widget hides.
    class HideWatch final : public QObject {
    public:
        explicit HideWatch(QPointer<QWidget>& answered) : answered_(answered) {}
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Hide && answered_ && watched == answered_.data())
                answered_ = nullptr;
            return false;
        }

    private:
        QPointer<QWidget>& answered_;
    };

    void Poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || answered_ == modal || answers_.empty())
            return;
        answered_ = modal;
        seen.push_back({QString::fromLatin1(modal->metaObject()->className()), modal->objectName()});
        auto answer = std::move(answers_.front());
        answers_.pop_front();
        answer(*modal);
    }
    QTimer timer_;
    QPointer<QWidget> answered_;
    HideWatch hides_{answered_};
    std::deque<std::function<void(QWidget&)>> answers_;
};

} // namespace velura::ui::test
