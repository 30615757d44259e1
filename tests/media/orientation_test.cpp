// The turn that makes a stored picture upright, and the turning itself.

#include "media/orientation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/core.hpp>
#include <utility>
#include <vector>

#include "media/upright_frame.hpp"

namespace vt {
namespace {

TEST(UprightTurn, DisplayRotationGivesTheClockwiseTurn) {
    const std::vector<std::pair<double, int>> cases = {
        {0, 0},      {90, 270}, {180, 180}, {270, 90}, {-90, 90},   {-180, 180},
        {-270, 270}, {360, 0},  {450, 270}, {45, 0},   {90.2, 270}, {std::nan(""), 0},
    };
    for (const auto& [rotation, turn] : cases) {
        SCOPED_TRACE(rotation);
        EXPECT_EQ(upright_turn(rotation), turn);
    }
}

TEST(OrientUpright, QuarterTurnsMoveTheTopLeftCornerClockwise) {
    // A 3 x 2 picture with a marked top-left pixel: after the turn the mark is where a
    // clockwise turn by that angle puts the top-left corner.
    cv::Mat stored(2, 3, CV_8UC3, cv::Scalar(0, 0, 0));
    stored.at<cv::Vec3b>(0, 0) = {255, 255, 255};
    struct Case {
        int turn;
        cv::Size size;
        cv::Point mark;
    };
    const std::vector<Case> cases = {
        {0, {3, 2}, {0, 0}}, {90, {2, 3}, {1, 0}}, {180, {3, 2}, {2, 1}}, {270, {2, 3}, {0, 2}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.turn);
        cv::Mat upright;
        orient_upright(stored, upright, c.turn);
        ASSERT_EQ(upright.size(), c.size);
        EXPECT_EQ(upright.at<cv::Vec3b>(c.mark), (cv::Vec3b{255, 255, 255}));
        EXPECT_EQ(cv::countNonZero(upright.reshape(1)), 3);
    }
}

}  // namespace
}  // namespace vt
