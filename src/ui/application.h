// The application object of the window: every event is delivered under one guard, so that a
// failure a handler lets escape (memory exhausted, no thread for a parallel loop) becomes an
// error box naming what could not be done, and the window keeps running.
#pragma once

#include "platform/message_sink.h"

#include <QApplication>

#include <functional>
#include <string>

namespace velura::ui {

class TApplication final : public QApplication {
    Q_OBJECT

public:
    TApplication(int& argc, char** argv);
    // Where the failures are shown (the main window); until one is attached they are only
    // counted as handled.
    void AttachMessageSink(IMessageSink* sink) { messages_ = sink; }
    bool notify(QObject* receiver, QEvent* event) override;

private:
    IMessageSink* messages_ = nullptr;
};

// What the user did, for the message: the caption of the button or action that received
// the event, or empty.
std::string CommandCaption(const QObject* receiver);

// Runs deliver; an exception it throws is shown through messages as an error naming the
// command (caption, when known) and the reason, and the event counts as handled (true).
bool DeliverGuarded(const std::function<bool()>& deliver, const std::string& caption, IMessageSink* messages);

} // namespace velura::ui
