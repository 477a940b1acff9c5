#include "engine/dormant/ReverbChannel.h"
#include "engine/dormant/SmallReverb.h"
#include "engine/dormant/SpringReverb.h"
#include "engine/dormant/SpringReverbChannel.h"

#include "dormant/DormantTestHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// "Reset really clears": after reset, a module that heard noise answers a probe
// exactly as one that heard silence for as long.
TEST (DormantReset, ResetLeavesNothingOfWhatWasHeard)
{
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<DspModule>()> make;
    };

    const Case cases[] = {
        { "ReverbChannel", [] { return std::make_unique<ReverbChannel>(); } },
        { "SpringReverb", [] { return std::make_unique<SpringReverb>(); } },
        { "SpringReverbChannel", [] { return std::make_unique<SpringReverbChannel>(); } },
        { "SmallReverb", [] { return std::make_unique<SmallReverb>(); } },
    };

    for (float rate : { 44100.0f, 96000.0f })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (c.name) + " at " + std::to_string ((int) rate) + " Hz");
            auto used = c.make();
            auto fresh = c.make();
            used->prepare (rate, 2, 2);
            fresh->prepare (rate, 2, 2);

            reverbtest::StereoSignal dirty { reverbtest::seededNoise (32 * 300, 71), reverbtest::seededNoise (32 * 300, 72) };
            reverbtest::StereoSignal probe { reverbtest::impulseAt (5), reverbtest::impulseAt (9) };
            reverbtest::expectResetReallyClears (*used, *fresh, dirty, probe, 32 * 400);
        }
    }
}
