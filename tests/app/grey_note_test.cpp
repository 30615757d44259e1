// The grey note's parts on a real label: each source sets its own part and leaves the others'
// alone, in the order they came; a part with an action is a link that runs it.

#include <gtest/gtest.h>

#include <QLabel>

#include "app/grey_note.hpp"

namespace vt {
namespace {

TEST(GreyNote, PartsAreKeptApartAndShownInTheOrderTheyCame) {
    QLabel label;
    auto* note = new GreyNote(&label);  // owned by the label
    int taken = 0;
    struct Step {
        const char* what;
        std::function<void()> act;
        QString text;       // the note as it reads
        bool rich = false;  // shown with links
    } steps[] = {
        {"a source", [&] { note->set("source", "来自文件名"); }, "来自文件名"},
        {"another part after it", [&] { note->set("clock", "已校正 +8 小时"); },
         "来自文件名  已校正 +8 小时"},
        {"an offer with one click", [&] { note->set("suggestion", "点击使用", [&] { ++taken; }); },
         "来自文件名  已校正 +8 小时  点击使用", true},
        {"the first replaced where it stands", [&] { note->set("source", "来自创建时间"); },
         "来自创建时间  已校正 +8 小时  点击使用", true},
        {"an empty text removes its part", [&] { note->set("clock", ""); },
         "来自创建时间  点击使用", true},
        {"the offer removed", [&] { note->remove("suggestion"); }, "来自创建时间"},
        {"all cleared", [&] { note->clear(); }, ""},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(note->text(), step.text);
        EXPECT_EQ(label.textFormat(), step.rich ? Qt::RichText : Qt::PlainText);
        if (!step.rich) {
            EXPECT_EQ(label.text(), step.text);  // plain text reads back as written
        }
    }
    // A click on the link runs its part's action, and only a clickable part's.
    note->set("source", "来自文件名");
    note->set("suggestion", "文件修改时间 <14:01>，点击使用", [&] { ++taken; });
    EXPECT_TRUE(label.text().contains("<a href=\"suggestion\">文件修改时间 &lt;14:01&gt;"))
        << label.text().toStdString();
    emit label.linkActivated("suggestion");
    emit label.linkActivated("source");
    EXPECT_EQ(taken, 1);
    EXPECT_TRUE(note->clickable("suggestion"));
    EXPECT_FALSE(note->clickable("source"));
}

}  // namespace
}  // namespace vt
