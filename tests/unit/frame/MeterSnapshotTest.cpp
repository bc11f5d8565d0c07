// The snapshot a meter hands from the audio thread to the report: a record is taken once, and
// records published before a take fold into one.

#include "OvSnapshotLock.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
struct Peak
{
    float top = 0.0f, last = 0.0f;
};

bool publishPeak (ov::MeterSnapshot<Peak>& s, float v)
{
    return s.publishMerged (Peak { v, v }, [] (Peak& now, const Peak& unread) { now.top = std::max (now.top, unread.top); });
}
} // namespace

TEST (MeterSnapshot, TakesEachRecordOnceAndFoldsWhatWasNotTaken)
{
    ov::MeterSnapshot<Peak> s;
    Peak got;
    EXPECT_FALSE (s.take (got)) << "nothing published yet";

    EXPECT_TRUE (publishPeak (s, 0.5f));
    EXPECT_TRUE (publishPeak (s, 0.9f));
    EXPECT_TRUE (publishPeak (s, 0.2f));
    ASSERT_TRUE (s.take (got));
    EXPECT_EQ (got.top, 0.9f) << "the peak of the three unread records";
    EXPECT_EQ (got.last, 0.2f) << "the newest record's own value";
    EXPECT_FALSE (s.take (got)) << "a record is taken once";

    EXPECT_TRUE (publishPeak (s, 0.1f));
    ASSERT_TRUE (s.take (got));
    EXPECT_EQ (got.top, 0.1f) << "a taken record folds into nothing new";

    s.publish (Peak { 0.3f, 0.4f });
    s.publish (Peak { 0.05f, 0.06f });
    ASSERT_TRUE (s.take (got));
    EXPECT_EQ (got.top, 0.05f) << "plain publishing replaces";
    EXPECT_EQ (got.last, 0.06f);
}
