// What the user is asked before a job starts.

#include "export/job_questions.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vt {
namespace {

TEST(CaptionOutside, WhollyPartlyOrOnThePicture) {
    struct Case {
        IntPair position;
        const char* expected;  // part of the text; nullptr: on the picture
    };
    const IntPair picture{1280, 720};
    const IntPair caption{300, 40};
    const Case cases[] = {
        {{20, 40}, nullptr},
        {{980, 680}, nullptr},          // exactly to the edges
        {{30, 753}, "完全在画面之外"},  // a portrait clip's kept position
        {{1000, 40}, "有一部分在画面之外"},
        {{-5, 40}, "有一部分在画面之外"},
        {{20, 700}, "有一部分在画面之外"},
        {{-300, 40}, "完全在画面之外"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.position.x) + "," + std::to_string(c.position.y));
        const auto text = caption_outside_text(c.position, caption, picture);
        if (c.expected == nullptr) {
            EXPECT_FALSE(text) << *text;
        } else {
            ASSERT_TRUE(text);
            EXPECT_EQ(text->rfind("字幕超出画面：", 0), 0u) << *text;
            EXPECT_NE(text->find(c.expected), std::string::npos) << *text;
            EXPECT_NE(text->find("1280×720"), std::string::npos) << *text;
        }
    }
}

}  // namespace
}  // namespace vt
