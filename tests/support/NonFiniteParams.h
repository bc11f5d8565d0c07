#pragma once

// Every parameter of a module set to a value that is not a number or infinite: the module must
// play as it does with that parameter at its default.

#include "OvParam.h"
#include "StereoRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace testsig
{

/** For each parameter of `layout` and each of NaN, +inf and -inf, a fresh engine from `make`
    (prepared) gives on `in` sample for sample what it gives with the parameter at its default.
    The indices in `frameOwned` (mix, output and bypass of engines on the effect frame, which the
    frame reads) need only keep the output finite. */
inline void expectNonFiniteReadsAsDefault (const std::function<std::unique_ptr<ov::Engine>()>& make,
                                           const std::vector<ov::ParamSpec>& layout, const Stereo& in,
                                           std::vector<int> frameOwned = {}, int block = 512)
{
    const auto defaults = ov::defaultsOf (layout);
    const auto runWith = [&] (const std::vector<float>& p, int& latency) {
        auto eng = make();
        eng->update (p.data());
        auto out = runEngine (*eng, p.data(), in, block);
        latency = eng->latency();
        return out;
    };
    int wantLatency = 0;
    const auto want = runWith (defaults, wantLatency);
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() };
    for (int index = 0; index < (int) layout.size(); ++index)
        for (float v : bad)
        {
            SCOPED_TRACE (testing::Message() << layout[(size_t) index].id << " = " << v);
            auto p = defaults;
            p[(size_t) index] = v;
            int latency = 0;
            const auto out = runWith (p, latency);
            const bool frames = std::find (frameOwned.begin(), frameOwned.end(), index) != frameOwned.end();
            if (! frames)
            {
                EXPECT_EQ (latency, wantLatency);
            }
            for (size_t t = 0; t < in.size(); ++t)
            {
                ASSERT_TRUE (std::isfinite (out.l[t]) && std::isfinite (out.r[t])) << "at " << t;
                if (! frames)
                {
                    ASSERT_EQ (out.l[t], want.l[t]) << "at " << t;
                    ASSERT_EQ (out.r[t], want.r[t]) << "at " << t;
                }
            }
        }
}

} // namespace testsig
