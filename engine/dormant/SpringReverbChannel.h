#pragma once

#include "engine/AudioBlock.h"
#include "engine/Biquad.h"
#include "engine/DspModule.h"
#include "engine/EngineControls.h"
#include "engine/PeakMeter.h"
#include "engine/SmoothedValue.h"
#include "engine/algorithms/AlgorithmCommon.h"
#include "engine/dormant/ChannelCommon.h"
#include "engine/dormant/SpringReverb.h"
#include "engine/dormant/TableModule.h"

#include <atomic>
#include <cstdint>
#include <memory>

/** The spring reverb as a complete channel: it forwards the spring's controls,
    runs a two-band equaliser on the wet signal, mixes wet and dry with levels and
    four pans, and meters the spring's input and the output. Disabled, the outputs
    are the inputs exactly while the spring runs on underneath (its tail comes back
    when the channel is enabled again).

    Block size 32; no latency. One or two channels (the input count given to
    prepare). reset clears the spring, the equaliser and the output meters.
    Parameter writes may run on a control thread while process runs: EQ designs are
    applied by the audio thread at its next block, the rest as the spring applies
    them. Construction allocates, and so does a prepare that moves the spring's
    convolvers between full and half rate.
*/
class SpringReverbChannel : public TableModule<SpringReverbChannel, 0>
{
public:
    static constexpr int32_t numParameterRows = 19;
    static constexpr int32_t numReportedRows = numParameterRows;
    static const ParameterDescriptor parameterTable[numParameterRows];

    enum Row : int32_t
    {
        driveRow = 0, dryLevel, wetLevel, dryLeftPan, dryRightPan, wetLeftPan, wetRightPan,
        modelRow, timeRow, boingyRow, brightRow, tensionRow, eqSwitch,
        eqBand1Gain, eqBand1Frequency, eqBand1Q, eqBand2Gain, eqBand2Frequency, eqBand2Q
    };

    /** Enabled; Drive 0, dry and wet at 0 dB, pans hard left and right; EQ off (bands
        at 0 dB, 200 Hz and 5000 Hz, Q 1); the spring as constructed; prepared for
        44100 Hz and two channels. Allocates. */
    SpringReverbChannel();
    ~SpringReverbChannel() override;

    void reset() noexcept override;

    /** Stores the rate and the channel count (the input count, clamped to 1..2) and
        prepares the spring and the equaliser; a rate that is not finite and positive is refused. */
    void prepare (float sampleRate, int32_t numInputs, int32_t numOutputs) noexcept override;

    /** Inputs and outputs may be the same blocks. */
    void process (AudioBlock* outputs, const AudioBlock* inputs, int32_t unused) noexcept override;

    /** 0: the spring's input meter (the larger of both with two channels); 1: the output
        meter, in dB (-10000 below 1e-4), cleared on read; other indices 0. Any thread. */
    float getMeterLevel (int32_t index) noexcept override;

    /** Stores the enabled flag only: the spring is not reset. */
    void setEnabled (int32_t shouldBeEnabled) noexcept override;

    /** The pan law: centre (0.5) gives (1, 1), 0 gives (1, 0), 1 gives (0, 1). Pure. */
    static void panGains (float pan, float& leftGain, float& rightGain) noexcept;

    int32_t getNumChannels() const noexcept                 { return numChannels; }
    const SpringReverb& getSpring() const noexcept          { return *spring; }
    const Biquad& getEqSection (int32_t band, int32_t channel) const noexcept  { return equaliser.getSection (band, channel); }

private:
    friend class TableModule<SpringReverbChannel, 0>;

    void applyRow (int32_t index, float userValue, float normalised) noexcept;

    float sampleRate = 0.0f;
    int32_t numChannels = 2;
    channel::Equaliser equaliser;
    channel::LevelsAndPans levels;
    AudioBlock wet[2], dry[2];
    std::atomic<int32_t> enabledFlag { 1 };
    std::unique_ptr<SpringReverb> spring;
    PeakMeter outputMeters[2];
};
