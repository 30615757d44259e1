#pragma once
// Waiting in a widget test for what the event loop brings, as a GoogleTest check. Qt's own
// QTRY_ macros report to Qt's test log, which a GoogleTest program never reads: a wait that ran
// out would pass unseen.

#include <gtest/gtest.h>

#include <QtTest/QTest>

// Lets the event loop run until `condition` holds, at most `timeout_ms`; the test fails (and
// the function returns) when it does not.
#define ASSERT_WITHIN(timeout_ms, condition)                                                 \
    ASSERT_TRUE(QTest::qWaitFor([&] { return static_cast<bool>(condition); }, (timeout_ms))) \
        << "not within " << (timeout_ms) << " ms: " #condition

// The same, but the test goes on when the wait runs out.
#define EXPECT_WITHIN(timeout_ms, condition)                                                 \
    EXPECT_TRUE(QTest::qWaitFor([&] { return static_cast<bool>(condition); }, (timeout_ms))) \
        << "not within " << (timeout_ms) << " ms: " #condition
