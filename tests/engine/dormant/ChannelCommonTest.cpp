#include "engine/dormant/ReverbChannel.h"
#include "engine/dormant/SmallReverb.h"
#include "engine/dormant/SpringReverb.h"
#include "engine/dormant/SpringReverbChannel.h"

#include "dormant/DormantTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// What the two channels share: the wet equaliser, the levels and pans with their mix,
// and (with the other table modules) the parameter table operations.
namespace
{
    /** Writes the same rows, by name, to either channel. */
    struct ChannelKind
    {
        const char* name;
        std::function<std::unique_ptr<DspModule>()> make;
        int32_t dryLevel, wetLevel, dryLeftPan, dryRightPan, wetLeftPan, wetRightPan;
        int32_t eqSwitch, eqBandGain[2], eqBandFrequency[2], eqBandQ[2];
    };

    template <typename Channel>
    ChannelKind kindOf (const char* name)
    {
        return { name, [] { return std::make_unique<Channel>(); },
                 Channel::dryLevel, Channel::wetLevel, Channel::dryLeftPan, Channel::dryRightPan,
                 Channel::wetLeftPan, Channel::wetRightPan, Channel::eqSwitch,
                 { Channel::eqBand1Gain, Channel::eqBand2Gain },
                 { Channel::eqBand1Frequency, Channel::eqBand2Frequency },
                 { Channel::eqBand1Q, Channel::eqBand2Q } };
    }

    const ChannelKind& reverbChannel()
    {
        static const ChannelKind kind = kindOf<ReverbChannel> ("ReverbChannel");
        return kind;
    }

    const ChannelKind& springChannel()
    {
        static const ChannelKind kind = kindOf<SpringReverbChannel> ("SpringReverbChannel");
        return kind;
    }

    /** The amplitude of the component at frequencyHz over [start, end) (whole cycles). */
    double amplitudeAt (const std::vector<float>& signal, size_t start, size_t end, double frequencyHz, double rate)
    {
        std::complex<double> sum;

        for (size_t n = start; n < end; ++n)
            sum += (double) signal[n] * std::polar (1.0, -2.0 * 3.14159265358979323846 * frequencyHz * (double) n / rate);

        return 2.0 * std::abs (sum) / (double) (end - start);
    }

    double rms (const std::vector<float>& signal)
    {
        double sum = 0.0;

        for (float x : signal)
            sum += (double) x * (double) x;

        return std::sqrt (sum / (double) signal.size());
    }

    std::vector<float> sine (double frequencyHz, double rate, size_t numSamples, float amplitude)
    {
        std::vector<float> x (numSamples);

        for (size_t n = 0; n < numSamples; ++n)
            x[n] = amplitude * (float) std::sin (2.0 * 3.14159265358979323846 * frequencyHz * (double) n / rate);

        return x;
    }
}

//==============================================================================
// A steady tone through the wet path, the dry path off: with the equaliser on, a
// peak band at the tone's frequency moves the tone by its gain; switched off, the
// bands change nothing.
TEST (DormantChannels, TheWetEqualiserMovesAToneByItsBandsGain)
{
    struct Case
    {
        const char* name;
        bool on;
        int32_t band;
        float gainDb;
        double expectedDb;
    };

    const Case cases[] = {
        { "band 1 up",       true,  0, 12.0f,  12.0 },
        { "band 2 up",       true,  1, 12.0f,  12.0 },
        { "band 2 down",     true,  1, -9.0f,  -9.0 },
        { "switched off",    false, 1, 12.0f,  0.0 },
    };

    constexpr double toneHz = 1000.0;

    for (const ChannelKind* kind : { &reverbChannel(), &springChannel() })
    {
        for (double rate : { 44100.0, 96000.0 })
        {
            // a second of whole cycles, heard after half a second of build-up
            const auto start = (size_t) (0.5 * rate), end = start + (size_t) rate;
            const auto tone = sine (toneHz, rate, end, 0.25f);

            const auto render = [&] (const std::function<void (DspModule&)>& write)
            {
                auto channel = kind->make();
                channel->prepare ((float) rate, 2, 2);
                channel->setParameterNormalised (kind->dryLevel, 0.0f, 0);
                write (*channel);
                reverbtest::settle (*channel, 200);
                return reverbtest::render (*channel, tone, tone, end);
            };

            const auto plain = render ([] (DspModule&) {});
            const double plainAmplitude = amplitudeAt (plain.left, start, end, toneHz, rate);
            ASSERT_GT (plainAmplitude, 1.0e-3) << kind->name << " at " << rate << " Hz";

            for (const auto& c : cases)
            {
                SCOPED_TRACE (std::string (kind->name) + ", " + c.name + " at " + std::to_string ((int) rate) + " Hz");

                const auto shaped = render ([&] (DspModule& channel)
                {
                    channel.setParameter (kind->eqSwitch, c.on ? 1.0f : 0.0f, 0);
                    channel.setParameter (kind->eqBandGain[c.band], c.gainDb, 0);
                    channel.setParameter (kind->eqBandFrequency[c.band], (float) toneHz, 0);
                    channel.setParameter (kind->eqBandQ[c.band], 1.0f, 0);
                });

                for (const auto* side : { &shaped.left, &shaped.right })
                {
                    const auto& plainSide = side == &shaped.left ? plain.left : plain.right;
                    const double db = 20.0 * std::log10 (amplitudeAt (*side, start, end, toneHz, rate)
                                                         / amplitudeAt (plainSide, start, end, toneHz, rate));
                    EXPECT_NEAR (db, c.expectedDb, 0.5);
                }
            }
        }
    }
}

// A source reaches the outputs by its pan: hard left only the left output, hard right
// only the right, centre both at full gain. Dry sources with the wet path off, wet
// sources with the dry path off.
TEST (DormantChannels, EachSourceReachesTheOutputsByItsPan)
{
    struct Case
    {
        const char* name;
        bool wet;
        bool fromLeftInput;
        float pan;
        float leftGain, rightGain;      // of the dry input; for a wet source only whether it is heard
    };

    const Case cases[] = {
        { "dry left hard left",     false, true,  0.0f,  1.0f, 0.0f },
        { "dry left centre",        false, true,  0.5f,  1.0f, 1.0f },
        { "dry left at 0.75",       false, true,  0.75f, 0.5f, 1.0f },
        { "dry right hard right",   false, false, 1.0f,  0.0f, 1.0f },
        { "dry right at 0.25",      false, false, 0.25f, 1.0f, 0.5f },
        { "dry right hard left",    false, false, 0.0f,  1.0f, 0.0f },
        { "wet left hard right",    true,  true,  1.0f,  0.0f, 1.0f },
        { "wet right hard left",    true,  false, 0.0f,  1.0f, 0.0f },
    };

    for (const ChannelKind* kind : { &reverbChannel(), &springChannel() })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (kind->name) + ", " + c.name);
            auto channel = kind->make();
            channel->prepare (44100.0f, 2, 2);

            // the other path off; the source's pan as the case says, the other source
            // silent at its input
            channel->setParameterNormalised (c.wet ? kind->dryLevel : kind->wetLevel, 0.0f, 0);
            const int32_t panRow = c.wet ? (c.fromLeftInput ? kind->wetLeftPan : kind->wetRightPan)
                                         : (c.fromLeftInput ? kind->dryLeftPan : kind->dryRightPan);
            channel->setParameter (panRow, c.pan, 0);

            // the glides settle
            reverbtest::settle (*channel, 600);

            const auto noise = reverbtest::seededNoise (32 * 200, 91, 0.25f);
            const std::vector<float> silence;
            const auto out = reverbtest::render (*channel, c.fromLeftInput ? noise : silence,
                                                 c.fromLeftInput ? silence : noise, noise.size());
            const double heardLeft = rms (out.left), heardRight = rms (out.right), source = rms (noise);

            // a glide stops within a step of its target, so a hard pan leaves a trace below -100 dB
            if (c.wet)
            {
                for (const auto& [heard, gain] : { std::pair (heardLeft, c.leftGain), std::pair (heardRight, c.rightGain) })
                {
                    if (gain > 0.0f)
                        EXPECT_GT (heard, 1.0e-2 * source);
                    else
                        EXPECT_LT (heard, 1.0e-5 * source);
                }
            }
            else
            {
                EXPECT_NEAR (heardLeft / source, c.leftGain, 1.0e-3);
                EXPECT_NEAR (heardRight / source, c.rightGain, 1.0e-3);
            }
        }
    }
}

// A level scales its path by its gain: with the other path off, the output moves by
// the level's dB against the same path at 0 dB.
TEST (DormantChannels, EachLevelScalesItsPathByItsGain)
{
    struct Case
    {
        const char* name;
        bool wet;
        float levelDb;
    };

    const Case cases[] = {
        { "wet down", true, -12.0f },
        { "wet up", true, 6.0f },
        { "dry down", false, -6.0f },
    };

    const auto noise = reverbtest::seededNoise (32 * 200, 95, 0.25f);

    for (const ChannelKind* kind : { &reverbChannel(), &springChannel() })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (kind->name) + ", " + c.name);

            const auto render = [&] (float levelDb)
            {
                auto channel = kind->make();
                channel->prepare (44100.0f, 2, 2);
                channel->setParameterNormalised (c.wet ? kind->dryLevel : kind->wetLevel, 0.0f, 0);
                channel->setParameter (c.wet ? kind->wetLevel : kind->dryLevel, levelDb, 0);
                reverbtest::settle (*channel, 600);
                return reverbtest::render (*channel, noise, noise, noise.size());
            };

            const auto atUnity = render (0.0f), atLevel = render (c.levelDb);

            EXPECT_NEAR (20.0 * std::log10 (rms (atLevel.left) / rms (atUnity.left)), c.levelDb, 0.01);
            EXPECT_NEAR (20.0 * std::log10 (rms (atLevel.right) / rms (atUnity.right)), c.levelDb, 0.01);
        }
    }
}

//==============================================================================
// A write that only converts leaves the module as it was: after converting every row
// both ways it answers noise exactly as a fresh one, while applying the same writes
// changes what is heard.
TEST (DormantModules, AWriteThatOnlyConvertsChangesNothing)
{
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<DspModule>()> make;
        std::vector<int32_t> rows;
    };

    const auto rowsUpTo = [] (int32_t numRows, std::vector<int32_t> more = {})
    {
        std::vector<int32_t> rows;

        for (int32_t row = 0; row < numRows; ++row)
            rows.push_back (row);

        rows.insert (rows.end(), more.begin(), more.end());
        return rows;
    };

    std::vector<int32_t> forwarded;

    for (int32_t k = 0; k < ReverbChannel::numForwardedIndices; ++k)
        forwarded.push_back (ReverbChannel::firstForwardedIndex + k);

    const Case cases[] = {
        { "ReverbChannel", [] { return std::make_unique<ReverbChannel>(); }, rowsUpTo (ReverbChannel::numParameterRows, forwarded) },
        { "SpringReverbChannel", [] { return std::make_unique<SpringReverbChannel>(); }, rowsUpTo (SpringReverbChannel::numParameterRows) },
        { "SpringReverb", [] { return std::make_unique<SpringReverb>(); }, rowsUpTo (SpringReverb::numParameterRows) },
        { "SmallReverb", [] { return std::make_unique<SmallReverb>(); }, rowsUpTo (SmallReverb::numParameterRows) },
    };

    const auto noise = reverbtest::seededNoise (32 * 300, 93);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto converted = c.make(), applied = c.make(), fresh = c.make();

        for (int32_t row : c.rows)
        {
            const float userValue = converted->setParameterNormalised (row, 0.83f, 1);
            ASSERT_NE (userValue, -1.0f) << row;
            ASSERT_NE (converted->setParameter (row, userValue, 1), -1.0f) << row;

            applied->setParameterNormalised (row, 0.83f, 0);
        }

        const auto a = reverbtest::render (*converted, noise, noise, noise.size());
        const auto b = reverbtest::render (*fresh, noise, noise, noise.size());
        reverbtest::expectSameSignal (a, b);

        const auto changed = reverbtest::render (*applied, noise, noise, noise.size());
        EXPECT_NE (changed.left, b.left);
    }
}
