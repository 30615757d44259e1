#pragma once
// Dialogs that answer from a script and record what was shown, so no test blocks.

#include <deque>
#include <functional>
#include <vector>

#include "app/dialogs.hpp"

namespace vt::test {

struct ShownMessage {
    MessageKind kind;
    QString title;
    QString text;
};

class FakeDialogs : public Dialogs {
public:
    struct State {
        std::deque<QString> open_answers;   // next answers of open_file
        std::vector<QString> open_folders;  // the folder each open_file started in
        std::deque<QString> save_answers;   // next answers of save_file
        std::vector<QString> save_starts;   // where each save_file opened
        std::deque<std::optional<QColor>> color_answers;
        std::vector<ShownMessage> messages;
        std::vector<QString> color_titles;
        std::vector<QUrl> opened_urls;
        bool url_opens = true;
        bool ask_answer = true;
        int asks = 0;                    // questions asked
        std::vector<QString> questions;  // their texts
        // Next answers of ask_text; a null QString (or none left) cancels.
        std::deque<QString> text_answers;
        std::vector<QString> text_initials;  // what each ask_text started with
        // Questions with buttons that say what they do (Dialogs::ask), and the choice to make
        // for each, by its text (a text that is not among the choices closes the box without
        // one); when none is scripted, the question's default choice.
        struct Choice {
            QString title;
            QString text;
            QStringList choices;
            int default_choice = 0;
        };
        std::vector<Choice> choice_questions;
        std::deque<QString> choice_answers;
        // Called as each question with choices is asked (may be empty).
        std::function<void()> on_ask;
        // Called as each message is shown (may be empty): what the window shows meanwhile.
        std::function<void(const ShownMessage&)> on_message;
    };

    explicit FakeDialogs(State& state) : s_(state) {}

    QString open_file(QWidget*, const QString&, const QString&, const QString& folder) override {
        s_.open_folders.push_back(folder);
        return pop(s_.open_answers);
    }
    QString save_file(QWidget*, const QString&, const QString&, const QString&,
                      const QString& start) override {
        s_.save_starts.push_back(start);
        return pop(s_.save_answers);
    }
    std::optional<QColor> choose_color(QWidget*, const QString& title, const QColor&) override {
        s_.color_titles.push_back(title);
        if (s_.color_answers.empty()) {
            return std::nullopt;
        }
        auto c = s_.color_answers.front();
        s_.color_answers.pop_front();
        return c;
    }
    void message(QWidget*, MessageKind kind, const QString& title, const QString& text) override {
        s_.messages.push_back({kind, title, text});
        if (s_.on_message) {
            s_.on_message(s_.messages.back());
        }
    }
    int ask(QWidget*, const QString& title, const QString& text, const QStringList& choices,
            int default_choice) override {
        s_.choice_questions.push_back({title, text, choices, default_choice});
        if (s_.on_ask) {
            s_.on_ask();
        }
        if (s_.choice_answers.empty()) {
            return default_choice;
        }
        const QString answer = s_.choice_answers.front();
        s_.choice_answers.pop_front();
        return static_cast<int>(choices.indexOf(answer));
    }
    bool ask_ok_cancel(QWidget*, const QString&, const QString& text) override {
        ++s_.asks;
        s_.questions.push_back(text);
        return s_.ask_answer;
    }
    std::optional<QString> ask_text(QWidget*, const QString&, const QString&,
                                    const QString& initial) override {
        s_.text_initials.push_back(initial);
        const QString answer = pop(s_.text_answers);
        if (answer.isNull()) {
            return std::nullopt;
        }
        return std::optional<QString>(answer);
    }
    bool open_url(const QUrl& url) override {
        s_.opened_urls.push_back(url);
        return s_.url_opens;
    }

private:
    static QString pop(std::deque<QString>& q) {
        if (q.empty()) {
            return {};
        }
        QString v = q.front();
        q.pop_front();
        return v;
    }
    // Held by reference, so the State must outlive this object.
    State& s_;
};

}  // namespace vt::test
