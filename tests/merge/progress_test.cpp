// The progress readers fed canned ffmpeg "-progress" lines, with an injected clock.
#include <gtest/gtest.h>

#include <vector>

#include "merge/progress.h"

namespace qv::merge {
namespace {

// Holds the updates in the order the reader sent them, and its facts after the last line.
struct Fed {
    std::vector<ProgressUpdate> updates;
    ProgressFacts facts;
};

Fed feed(ProgressMember member, double total, float share, const std::vector<std::string>& lines,
         double elapsed = 10) {
    Fed fed;
    // The clock gives the same elapsed time at each call, so the remaining time depends on the fed
    // lines alone.
    ProgressReader reader(
        member, total, share, [&](const ProgressUpdate& u) { fed.updates.push_back(u); },
        [elapsed] { return elapsed; });
    for (const auto& line : lines) reader.read_line(line);
    fed.facts = reader.facts();
    return fed;
}

TEST(ProgressReaderTest, OutputTimesThatAreNotPositiveOrNotIntegersEmitNothing) {
    // out_time_us counts microseconds. The twenty-digit number does not fit 64 bits and is dropped
    // like the malformed ones, without wrapping to a false time.
    const auto fed = feed(ProgressMember::Job, 40, 100,
                          {"out_time_us=N/A", "out_time_us=0", "out_time_us=-5", "out_time_us=1.5",
                           "out_time_us=99999999999999999999", "out_time_us=+-3", "progress=continue"});
    EXPECT_TRUE(fed.updates.empty());
}

TEST(ProgressReaderTest, RatesKeepTheLastPositiveValue) {
    // The trailing x of a speed is not part of the number. Zero, N/A, a negative value and plain
    // text leave the earlier rate in place.
    const auto fed = feed(ProgressMember::Job, 40, 100,
                          {"fps=25.5", "speed=1.5x", "fps=0", "speed=N/A", "speed=-2x", "fps=abc"});
    EXPECT_EQ(fed.facts.fps, 25.5f);
    EXPECT_EQ(fed.facts.speed, 1.5f);
    EXPECT_FALSE(fed.facts.last_output_time);
}

TEST(ProgressReaderTest, RatioAndRemainingTime) {
    // A quarter done after 10 s leaves 30 s.
    auto fed = feed(ProgressMember::Job, 40, 100, {"out_time_us=10000000"});
    ASSERT_EQ(fed.updates.size(), 1u);
    EXPECT_FLOAT_EQ(fed.updates[0].progress, 25);
    EXPECT_EQ(fed.updates[0].eta, "00:30");

    // Past the total the percent stops at its end; below 0.1 % there is no eta.
    fed = feed(ProgressMember::Job, 40, 100, {"out_time_us=1", "out_time_us=90000000"});
    ASSERT_EQ(fed.updates.size(), 2u);
    EXPECT_FALSE(fed.updates[0].eta);
    EXPECT_FLOAT_EQ(fed.updates[1].progress, 100);
    EXPECT_EQ(fed.updates[1].eta, "00:00");

    // No total: nothing is reported.
    EXPECT_TRUE(feed(ProgressMember::Job, 0, 100, {"out_time_us=10000000"}).updates.empty());
}

TEST(ProgressReaderTest, MembersScaleTheRatioTheirWay) {
    struct Case {
        ProgressMember member;
        float share;
        float at_start;  // just past 0
        float at_half;
        float past_end;
    };
    // With a share of 70 the first pass fills 0 to 70 and the overlay 70 to 100, so halfway they
    // stand at 35 and 70 + 0.5 x 30 = 85. Job and Compile ignore the share.
    const Case cases[] = {
        {ProgressMember::FirstPass, 70, 0, 35, 70},
        {ProgressMember::Overlay, 70, 70, 85, 100},
        {ProgressMember::Job, 70, 0, 50, 100},
        {ProgressMember::Compile, 70, 0, 50, 100},
    };
    for (const auto& c : cases) {
        const auto fed =
            feed(c.member, 20, c.share, {"out_time_us=1", "out_time_us=10000000", "out_time_us=30000000"});
        ASSERT_EQ(fed.updates.size(), 3u);
        EXPECT_NEAR(fed.updates[0].progress, c.at_start, 0.01);
        EXPECT_FLOAT_EQ(fed.updates[1].progress, c.at_half);
        EXPECT_FLOAT_EQ(fed.updates[2].progress, c.past_end);
        // Compile updates carry a percentage but no remaining time.
        EXPECT_EQ(fed.updates[1].eta.has_value(), c.member != ProgressMember::Compile);
    }
}

TEST(ProgressReaderTest, FirstPassKeepsTheLastOutputTimeWithinTheTotal) {
    auto fed = feed(ProgressMember::FirstPass, 20, 70, {"out_time_us=5000000", "fps=30", "speed=2.0x"});
    EXPECT_EQ(fed.facts.last_output_time, 5.0);
    EXPECT_EQ(fed.facts.speed, 2.0f);
    // 25 s lies past the total, so the stored time is held to 20.
    fed = feed(ProgressMember::FirstPass, 20, 70, {"out_time_us=25000000"});
    EXPECT_EQ(fed.facts.last_output_time, 20.0);
    // The overlay pass reads output times only.
    fed = feed(ProgressMember::Overlay, 20, 70, {"fps=30", "out_time_us=5000000"});
    EXPECT_FALSE(fed.facts.fps);
    EXPECT_FALSE(fed.facts.last_output_time);
}

TEST(FormatClockTimeTest, MinutesBelowAnHourThenHours) {
    // Fractions are cut, not rounded, and negative times count as zero. Hours do not wrap at a
    // day. The last case is held to 2^64 - 1 seconds, which is 5124095576030431 x 3600 + 15.
    EXPECT_EQ(format_clock_time(75), "01:15");
    EXPECT_EQ(format_clock_time(75.99), "01:15");
    EXPECT_EQ(format_clock_time(-5), "00:00");
    EXPECT_EQ(format_clock_time(3599), "59:59");
    EXPECT_EQ(format_clock_time(3600), "01:00:00");
    EXPECT_EQ(format_clock_time(4000), "01:06:40");
    EXPECT_EQ(format_clock_time(360000), "100:00:00");
    EXPECT_EQ(format_clock_time(1e30), "5124095576030431:00:15");
}

}  // namespace
}  // namespace qv::merge
