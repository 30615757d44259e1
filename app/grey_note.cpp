/*
 * Builds one label's text from keyed parts, kept in the order their keys were first set. A change
 * to the parts redraws the whole label through show(). A part with an action becomes a link whose
 * address is its key, so a click comes back to activate() with that key and finds the action
 * there.
 */
#include "app/grey_note.hpp"

#include <QLabel>
#include <algorithm>

#include "app/handler_guard.hpp"

namespace vt {

GreyNote::GreyNote(QLabel* label) : QObject(label), label_(label) {
    label_->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // With external links off, a click emits linkActivated instead of opening the key as an
    // address.
    label_->setOpenExternalLinks(false);
    connect(label_, &QLabel::linkActivated, this,
            [this](const QString& link) { guard("capture_note_link", [&] { activate(link); }); });
}

void GreyNote::set(const QString& key, const QString& text, std::function<void()> on_click) {
    if (text.isEmpty()) {
        remove(key);
        return;
    }
    auto it =
        std::find_if(parts_.begin(), parts_.end(), [&](const Part& p) { return p.key == key; });
    if (it == parts_.end()) {
        parts_.push_back({key, text, std::move(on_click)});
    } else {
        // A known key keeps its place in the row; an empty `on_click` turns its link back into
        // plain text.
        it->text = text;
        it->on_click = std::move(on_click);
    }
    show();
}

void GreyNote::remove(const QString& key) {
    parts_.erase(
        std::remove_if(parts_.begin(), parts_.end(), [&](const Part& p) { return p.key == key; }),
        parts_.end());
    show();
}

void GreyNote::clear() {
    parts_.clear();
    show();
}

QString GreyNote::text() const {
    QStringList texts;
    for (const Part& p : parts_) {
        texts << p.text;
    }
    return texts.join(QStringLiteral("  "));
}

bool GreyNote::clickable(const QString& key) const {
    return std::any_of(parts_.begin(), parts_.end(),
                       [&](const Part& p) { return p.key == key && p.on_click; });
}

// A key that is gone or has no action is ignored.
void GreyNote::activate(const QString& key) {
    for (const Part& p : parts_) {
        if (p.key == key && p.on_click) {
            // The action may change the parts, this one among them.
            const auto action = p.on_click;
            action();
            return;
        }
    }
}

void GreyNote::show() {
    const bool links = std::any_of(parts_.begin(), parts_.end(),
                                   [](const Part& p) { return static_cast<bool>(p.on_click); });
    if (!links) {
        // Plain text reads back as it is written.
        label_->setTextFormat(Qt::PlainText);
        label_->setText(text());
        return;
    }
    QStringList html;
    for (const Part& p : parts_) {
        // Escaped so that a text such as a<b shows as written instead of being read as a tag.
        const QString escaped = p.text.toHtmlEscaped();
        html << (p.on_click
                     ? QStringLiteral("<a href=\"%1\">%2</a>").arg(p.key.toHtmlEscaped(), escaped)
                     : escaped);
    }
    label_->setTextFormat(Qt::RichText);
    // Rich text collapses ordinary spaces, so the two-space gap of text() needs non-breaking ones
    // here.
    label_->setText(html.join(QStringLiteral("&nbsp;&nbsp;")));
}

}  // namespace vt
