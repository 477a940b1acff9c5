#pragma once

#include "engine/AudioBlock.h"
#include "engine/Biquad.h"
#include "engine/BlockOps.h"
#include "engine/EngineControls.h"
#include "engine/EqBand.h"
#include "engine/ReverbEngine.h"
#include "engine/SmoothedValue.h"

#include <cmath>
#include <cstdint>

/*  What the two complete channels (ReverbChannel, SpringReverbChannel) share besides
    the engine's level law, equaliser settings and band design (EngineControls.h,
    EqBand.h): the meter scale, the pan law, the glided levels and pans with their
    mix, and the wet equaliser. Nothing allocates.
*/
namespace channel
{
    /** Peaks below this read as silence on the meters. */
    constexpr float meterFloor = 1.0e-4f;
    /** What a meter reads for silence, in dB. */
    constexpr float meterSilenceDb = -10000.0f;

    /** A meter peak in dB: 20 log10 (peak), or -10000 below 1e-4. */
    inline float peakToMeterDb (float peak) noexcept
    {
        return peak < meterFloor ? meterSilenceDb : 20.0f * std::log10 (peak);
    }

    /** The pan law of both channels: centre (0.5) gives (1, 1), 0 gives (1, 0), 1 gives (0, 1). Pure. */
    inline void panGains (float pan, float& leftGain, float& rightGain) noexcept
    {
        ReverbEngine::panGains (pan, leftGain, rightGain);
    }

    //==============================================================================
    /** A channel's levels and pans, indexed by the engine's master rows and glided one
        step per block: unity levels, dry and wet left to left and right to right until
        written. Writes store the target (any thread); next and mix belong to the audio thread.
    */
    class LevelsAndPans
    {
    public:
        using Rows = EngineParameterRows;

        LevelsAndPans() noexcept
        {
            const float initial[Rows::numMasterParameters] = { 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f };

            for (int32_t row = 0; row < Rows::numMasterParameters; ++row)
                smoothed[row].setCurrentAndTarget (initial[row]);
        }

        /** Stores a master row's clamped user value as the engine does; other rows are ignored. */
        void set (int32_t masterRow, float userValue, float normalised) noexcept
        {
            if (masterRow >= 0 && masterRow < Rows::numMasterParameters)
                smoothed[masterRow].setTarget (masterRowTarget (masterRow, userValue, normalised));
        }

        /** Advances one master row's glide by a block and returns its value. */
        float next (Rows::MasterRow masterRow) noexcept    { return smoothed[masterRow].next(); }

        /** Writes the wet and dry pairs to the outputs, each of the four panned by its own
            pan (advanced here), the wet ones times wetGain, the dry ones times dryGain.
            Without stereoOut only the left output is written. */
        void mix (AudioBlock* outputs, const AudioBlock* wet, const AudioBlock* dry,
                  float wetGain, float dryGain, bool stereoOut) noexcept
        {
            struct Source { Rows::MasterRow pan; const float* samples; float gain; };
            const Source sources[] = {
                { Rows::masterWetLeftPan, wet[0].data(), wetGain },
                { Rows::masterWetRightPan, wet[1].data(), wetGain },
                { Rows::masterDryLeftPan, dry[0].data(), dryGain },
                { Rows::masterDryRightPan, dry[1].data(), dryGain },
            };

            for (const auto& source : sources)
            {
                float l = 0.0f, r = 0.0f;
                panGains (next (source.pan), l, r);

                // the first source writes the outputs, the others add to them
                const auto write = &source == sources ? copyScaledBlock : addScaledBlock;
                write (outputs[0].data(), source.samples, l * source.gain);
                if (stereoOut) write (outputs[1].data(), source.samples, r * source.gain);
            }
        }

    private:
        SmoothedValue smoothed[Rows::numMasterParameters];
    };

    //==============================================================================
    /** A channel's two-band wet equaliser: the settings by the engine's EQ rows, written
        by a control thread, and a band's sections per channel, designed by the audio
        thread (applyPending) or, while process does not run, at once (designBoth).
    */
    class Equaliser
    {
    public:
        /** Off; both bands at 0 dB and Q 1, at these frequencies, shaped by shape. */
        Equaliser (float band1Hz, float band2Hz, EqBandShape bandShape) noexcept
            : controls (band1Hz, band2Hz), shape (bandShape) {}

        /** Stores an EQ row's clamped user value. Control thread. */
        void set (int32_t eqRow, float userValue) noexcept  { controls.set (eqRow, userValue); }

        /** Gives every section the rate; the designs follow with requestBoth or designBoth. */
        void setSampleRate (float rate) noexcept
        {
            for (auto& band : sections)
                for (auto& section : band)
                    section.sampleRate = rate;
        }

        /** Asks for both bands' designs at the next applyPending. */
        void requestBoth() noexcept      { controls.requestBoth(); }

        /** Designs both bands now. Not while process runs. */
        void designBoth() noexcept       { controls.designBoth (EqBandDesigner { sections, shape }); }

        /** Designs the bands written since the last call. Audio thread. */
        void applyPending() noexcept     { controls.applyPending (EqBandDesigner { sections, shape }); }

        /** Clears the filter states; the designs stay. */
        void reset() noexcept
        {
            for (auto& band : sections)
                for (auto& section : band)
                    section.resetState();
        }

        /** Runs both bands of channel 0 or 1 over a block in place. Audio thread. */
        void process (int32_t channelIndex, float* block) noexcept
        {
            sections[0][channelIndex].processInPlace (block);
            sections[1][channelIndex].processInPlace (block);
        }

        const Biquad& getSection (int32_t band, int32_t channelIndex) const noexcept
        {
            return sections[band & 1][channelIndex & 1];
        }

    private:
        Biquad sections[2][2];              // [band][left, right]
        EqControls controls;
        EqBandShape shape;
    };
}
