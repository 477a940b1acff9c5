/*
 * Runs one reset check on four reverb modules, two of them also with their equaliser on, at 44.1
 * and 96 kHz. A factory per case builds two modules alike, both are prepared at the same rate, and
 * expectResetReallyClears gets the pair together with noise to dirty a module and a probe to
 * compare the two by. The equaliser settings are written before prepare.
 */
#include "engine/dormant/ReverbChannel.h"
#include "engine/dormant/SmallReverb.h"
#include "engine/dormant/SpringReverb.h"
#include "engine/dormant/SpringReverbChannel.h"

#include "dormant/DormantTestHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{
    /** A channel whose equaliser is on with both bands lifted, so their filters hold state. */
    template <typename Channel>
    std::unique_ptr<DspModule> withEqOn()
    {
        auto channel = std::make_unique<Channel>();
        channel->setParameter (Channel::eqSwitch, 1.0f, 0);
        channel->setParameter (Channel::eqBand1Gain, 9.0f, 0);
        channel->setParameter (Channel::eqBand2Gain, 9.0f, 0);
        return channel;
    }
}

// "Reset really clears": after reset, a module that heard noise answers a probe
// exactly as one that heard silence for as long.
TEST (DormantReset, ResetLeavesNothingOfWhatWasHeard)
{
    struct Case
    {
        const char* name;
        // A factory instead of a module: each rate needs two newly built ones, and neither may
        // carry state over from an earlier pass.
        std::function<std::unique_ptr<DspModule>()> make;
    };

    const Case cases[] = {
        { "ReverbChannel", [] { return std::make_unique<ReverbChannel>(); } },
        { "SpringReverb", [] { return std::make_unique<SpringReverb>(); } },
        { "SpringReverbChannel", [] { return std::make_unique<SpringReverbChannel>(); } },
        { "SmallReverb", [] { return std::make_unique<SmallReverb>(); } },
        { "ReverbChannel with its EQ on", [] { return withEqOn<ReverbChannel>(); } },
        { "SpringReverbChannel with its EQ on", [] { return withEqOn<SpringReverbChannel>(); } },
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

            // 9600 samples of noise a side, about 0.22 s at 44.1 kHz and 0.1 s at 96 kHz. Left and
            // right differ in both signals (other seeds, impulses at 5 and 9), so the sides can be
            // told apart.
            reverbtest::StereoSignal dirty { reverbtest::seededNoise (32 * 300, 71), reverbtest::seededNoise (32 * 300, 72) };
            reverbtest::StereoSignal probe { reverbtest::impulseAt (5), reverbtest::impulseAt (9) };
            reverbtest::expectResetReallyClears (*used, *fresh, dirty, probe, 32 * 400);
        }
    }
}
