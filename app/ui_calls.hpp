#pragma once
// Calls handed to the UI thread from other threads (a job's worker, the preview's decoder, a
// pooled drawing task), through Qt's event queue, in the order they were posted.

#include <QObject>
#include <functional>

class QEvent;

namespace vt {

// Create on the UI thread; post() from any thread. Each call runs later on the UI thread,
// guarded (an error is logged under `context`, never let out). Calls still queued when this
// object is destroyed are dropped with their events. The event that carries a call is made
// by the poster before it is queued, and the hand-over is told to ThreadSanitizer (whose view
// of Qt's own locking is blind), so the call's data is seen as ordered.
class UiCalls : public QObject {
public:
    explicit UiCalls(const char* context, QObject* parent = nullptr);
    void post(std::function<void()> call);

protected:
    bool event(QEvent* event) override;

private:
    const char* context_;
};

// The program's own UiCalls, for work that may outlive any window (a pooled drawing task):
// made on first use, which must be on the UI thread, and kept to the program's end.
UiCalls& application_calls();

}  // namespace vt
