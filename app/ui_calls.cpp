#include "app/ui_calls.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

#include "app/handler_guard.hpp"
#include "base/thread_handoff.hpp"

namespace vt {
namespace {

const QEvent::Type CALL_EVENT = static_cast<QEvent::Type>(QEvent::registerEventType());

struct CallEvent : QEvent {
    explicit CallEvent(std::function<void()> c) : QEvent(CALL_EVENT), call(std::move(c)) {}
    std::function<void()> call;
};

}  // namespace

UiCalls::UiCalls(const char* context, QObject* parent) : QObject(parent), context_(context) {}

void UiCalls::post(std::function<void()> call) {
    auto* event = new CallEvent(std::move(call));
    handoff_release(event);
    QCoreApplication::postEvent(this, event);
}

bool UiCalls::event(QEvent* event) {
    // Before even the type is read: it was written by the poster.
    handoff_acquire(event);
    if (event->type() != CALL_EVENT) {
        return QObject::event(event);
    }
    guard(context_, static_cast<CallEvent*>(event)->call);
    return true;
}

UiCalls& application_calls() {
    // A child of the application object, so that it goes (and its queued calls with it) when
    // the application does.
    static QPointer<UiCalls> calls;
    if (!calls) {
        calls = new UiCalls("application_call", QCoreApplication::instance());
    }
    return *calls;
}

}  // namespace vt
