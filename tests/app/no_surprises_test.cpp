// Small things a desktop user takes for granted, on the real window: the open dialog starts
// where the videos are, and the font list shows its entry whole.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QtTest/QTest>
#include <algorithm>
#include <functional>
#include <numeric>

#include "app/qt_paths.hpp"
#include "tests/app/app_fixture.hpp"

namespace vt::test {
namespace {

namespace fs = std::filesystem;

TEST_F(AppFixture, TheOpenDialogStartsInTheLastVideosFolderElseInTheVideosFolder) {
    // The system's folder for videos, made for this test when the machine has none.
    const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    ASSERT_FALSE(videos.isEmpty());
    const bool made = !QDir(videos).exists();
    ASSERT_TRUE(QDir().mkpath(videos));
    TempDir dir;
    const fs::path folder = dir / "旅行 视频";
    fs::create_directories(folder);
    const fs::path clip = folder / "clip.mp4";
    ASSERT_TRUE(make_clip(clip, 64, 48, 10, 0.3, false));

    struct Step {
        const char* what;
        std::function<void()> before;
        QString expected;
    } steps[] = {
        {"before any video", [] {}, videos},
        {"after a video was chosen", [&] { choose_input(clip); }, to_qstring(folder)},
        {"that folder gone", [&] { fs::remove_all(folder); }, videos},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.before();
        app->select_input();  // cancelled
        ASSERT_FALSE(dialogs.open_folders.empty());
        EXPECT_EQ(QDir::cleanPath(dialogs.open_folders.back()), QDir::cleanPath(step.expected));
    }
    if (made) {
        QDir(videos).removeRecursively();
    }
}

TEST_F(AppFixture, TheFontListShowsEachEntryWhole) {
    QComboBox* combo = app->controls.font_combo;
    ASSERT_GT(combo->count(), 3) << "the Debian fonts are missing";
    root->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(root));
    // The longest names first: those are the ones a narrow box cuts.
    std::vector<int> order(static_cast<std::size_t>(combo->count()));
    std::iota(order.begin(), order.end(), 0);
    const QFontMetrics metrics = combo->fontMetrics();
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        return metrics.horizontalAdvance(combo->itemText(a)) >
               metrics.horizontalAdvance(combo->itemText(b));
    });
    order.resize(std::min<std::size_t>(order.size(), 5));
    ASSERT_GT(metrics.horizontalAdvance(combo->itemText(order.front())),
              metrics.horizontalAdvance(QString(22, QLatin1Char('0'))))
        << "no name longer than the list's old width to try";
    for (const int index : order) {
        SCOPED_TRACE(combo->itemText(index).toStdString());
        combo->setCurrentIndex(index);
        // The text field inside the box as its style draws it holds the whole name.
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.currentText = combo->currentText();
        const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                           QStyle::SC_ComboBoxEditField, combo);
        EXPECT_GE(field.width(), metrics.horizontalAdvance(combo->currentText()))
            << "box " << combo->width() << " px";
        EXPECT_EQ(combo->itemData(index, Qt::ToolTipRole).toString(), combo->itemText(index));
    }
}

}  // namespace
}  // namespace vt::test
