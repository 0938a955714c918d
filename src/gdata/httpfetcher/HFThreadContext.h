#pragma once
// Where the GData fetchers deliver their work: the thread that began a fetch
// or asked for an authorization. Each thread with a Qt event loop gets one
// small context object, made on first use on that thread and deleted when the
// thread ends; work for that thread is queued to the object. Qt's nested
// event loops (a modal dialog's exec(), say) deliver these events too, so a
// fetch keeps moving while a modal window is up.

#include <QObject>
#include <QPointer>

#include <functional>

namespace tessaly::HFThreadContext {

// The calling thread's context object.
QObject* current();

// Runs fn on the context's thread later (queued). Nothing runs when the
// context is gone by then.
void post(const QPointer<QObject>& context, std::function<void()> fn);

// Runs fn now when the context belongs to the calling thread, else posts it.
void perform(const QPointer<QObject>& context, std::function<void()> fn);

// Runs fn after `seconds` on the calling thread. The returned id cancels it.
using TimerId = quint64;
TimerId schedule(double seconds, std::function<void()> fn);
void cancel(TimerId id);

}  // namespace tessaly::HFThreadContext
