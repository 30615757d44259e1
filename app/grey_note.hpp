#pragma once
// A grey note made of parts that each source of a note sets on its own, shown one after
// another in one label: where the start time came from, an offer the user takes with one click
// (a weak time to use, a correction), and so on. A part with an action is shown as a link and a
// click on it runs the action. The note belongs to its label. UI thread only.

#include <QObject>
#include <QString>
#include <functional>
#include <vector>

class QLabel;

namespace vt {

class GreyNote : public QObject {
    Q_OBJECT

public:
    // Shows its parts in `label`, which owns the note.
    explicit GreyNote(QLabel* label);

    // Sets the part `key` (added after the others when new, else replaced where it stands):
    // `text` as it reads, and `on_click` (empty: plain text) run when the user clicks it. An
    // empty text removes the part.
    void set(const QString& key, const QString& text, std::function<void()> on_click = {});
    void remove(const QString& key);
    void clear();

    // The note as it reads: its parts' texts joined by two spaces.
    QString text() const;
    // True when the part `key` is shown and can be clicked.
    bool clickable(const QString& key) const;
    // What a click on the part `key` does (tests and keyboard users): runs its action.
    void activate(const QString& key);

private:
    struct Part {
        QString key;
        QString text;
        std::function<void()> on_click;
    };
    void show();

    QLabel* label_;
    std::vector<Part> parts_;
};

}  // namespace vt
