/*
 * Drives each channel into a waveshaper, convolves it with a stored spring response, adds ten echo
 * taps and a plate tail, then brightens the sum and mixes in the dry input. Light control changes
 * are atomics or smoother targets that process picks up at its next block. A new response is
 * instead loaded by the calling thread into the inactive one of two convolver pairs, and
 * advanceFade swaps the pairs on the audio thread once the wet signal has faded to zero. loadState
 * decides which thread may touch the inactive pair; activePair names the one being heard.
 */
#include "engine/dormant/SpringReverb.h"

#include "engine/BlockOps.h"
#include "engine/dormant/ChannelCommon.h"
#include "engine/dormant/SpringResponses.h"

#include <algorithm>
#include <cmath>
#include <thread>

const ParameterDescriptor SpringReverb::parameterTable[numParameterRows] =
{
    { taperInteger,     0.0f,   2.0f,   0, "Model",   nullptr },
    { taperLogarithmic, 2.0f,   6.0f,   0, "Time",    "Sec" },
    { taperLinear,      0.0f,   100.0f, 0, "Boingy",  "%" },
    { taperLinear,      0.0f,   100.0f, 0, "Bright",  "%" },
    { taperLinear,      0.0f,   100.0f, 0, "Mix",     "%" },
    { taperLogarithmic, 0.8f,   1.25f,  0, "Tension", nullptr },
    { taperLinear,      0.0f,   100.0f, 0, "Drive",   nullptr },
    { taperLinear,      -15.0f, 15.0f,  0, "Level",   "dB" },
};

namespace
{
    constexpr auto relaxed = std::memory_order_relaxed;

    // Echo fractions of a second and gains by model. Gains are (constant, slope) of
    // the law's term: d for taps 1..4, s for 5..7, e for 8..10 (constant 0 there).
    constexpr float tapFractions[3][SpringReverb::numTaps] = {
        { 0.0994f, 0.15585f, 0.18916f, 0.2323f, 0.3323f, 0.4323f, 0.5323f, 0.6223f, 0.7123f, 0.8023f },
        { 0.1225f, 0.17234f, 0.1883f, 0.2822f, 0.3883f, 0.4883f, 0.5883f, 0.6583f, 0.7483f, 0.8283f },
        { 0.1217f, 0.1627f, 0.2397f, 0.3156f, 0.4156f, 0.5156f, 0.6156f, 0.7023f, 0.7923f, 0.8723f },
    };

    struct TapGain { float constant, slope; };

    constexpr TapGain tapGainsModels0And2[SpringReverb::numTaps] = {
        { 0.33f, 0.05f }, { 0.3f, 0.05f }, { 0.22f, 0.06f }, { 0.15f, 0.06f },
        { 0.0f, 0.14f }, { 0.0f, 0.11f }, { 0.0f, 0.07f },
        { 0.0f, 0.06f }, { 0.0f, 0.05f }, { 0.0f, 0.05f },
    };

    constexpr TapGain tapGainsModel1[SpringReverb::numTaps] = {
        { 0.33f, 0.05f }, { 0.27f, 0.05f }, { 0.17f, 0.06f }, { 0.1f, 0.05f },
        { 0.0f, 0.1f }, { 0.0f, 0.06f }, { 0.0f, 0.04f },
        { 0.0f, 0.06f }, { 0.0f, 0.05f }, { 0.0f, 0.05f },
    };

    // A plate parameter and its value in user units. The plate's time and wet level are left out
    // of the table below because the Time row owns them; listed there, they would overwrite the
    // user's setting whenever Model or Boingy changes.
    struct PlateSetting { int32_t row; float userValue; };

    // The plate as the spring's diffuse tail: full size, no input diffusion, darkened,
    // dry at 100 % (the spring's own signal passes), a minimal predelay.
    constexpr PlateSetting springPlateSettings[] = {
        { PlateReverb::sizeParameter, 100.0f },
        { PlateReverb::diffusionParameter, 0.0f },
        { PlateReverb::shapeParameter, 77.8f },
        { PlateReverb::highParameter, 0.65f },
        { PlateReverb::lowParameter, 1.0f },
        { PlateReverb::lowFreqParameter, 120.0f },
        { PlateReverb::highFreqParameter, 3160.0f },
        { PlateReverb::motionParameter, 30.0f },
        { PlateReverb::rtHcParameter, 3400.0f },
        { PlateReverb::dryParameter, 100.0f },
        { PlateReverb::predelayParameter, 0.001f },
        { PlateReverb::regenParameter, 0.0f },
        { PlateReverb::predelaySyncParameter, 0.0f },
        { PlateReverb::predelayBpmParameter, 0.0f },
        { PlateReverb::mixOffsetParameter, 0.0f },
    };

    /** Per block, the fade moves by 441 / rate: each half takes 32/441 s at any rate. */
    constexpr float fadeStepTimesRate = 441.0f;
}

//==============================================================================
SpringReverb::SpringReverb()
{
    for (auto& pair : convolvers)
        for (auto& convolver : pair)
            convolver = std::make_unique<ImpulseResponseConvolver>();

    // The rings are not resized in prepare, so echoRingSamples bounds the usable rate: the latest
    // tap, 0.8723 s in model 2, needs 38468 samples at 44100 Hz.
    for (auto& echo : echoes)
        echo = std::make_unique<MultiTapDelay> (echoRingSamples);

    for (auto* plate : plates)
        plate->setParameter (PlateReverb::timeParameter, 3.0f, 0);

    prepare (44100.0f, 2, 2);

    // both pairs hold model 0 from the start
    for (auto& pair : convolvers)
        for (auto& convolver : pair)
            convolver->loadImpulse (springResponse (0), springResponseLength, 1.0f, convolvedLength);

    // Going through the row also sets the plates' wet level, which buildSpringModel does not
    // touch.
    setParameter (timeRow, 3.0f, 0);
    reset();
}

SpringReverb::~SpringReverb() = default;

//==============================================================================
float SpringReverb::driveGainOf (float normalised) noexcept
{
    // Spans 0 to 14 dB, a gain of 1 to about 5.01.
    return std::pow (10.0f, 14.0f * normalised / 20.0f);
}

float SpringReverb::wetGainOf (float mixValue, float driveGain) noexcept
{
    // The square root takes back half of the drive's decibels: full drive adds 14 dB before the
    // shaper and removes 7 dB here, so at mix 1 the result falls from 0.15 to about 0.067.
    // driveGain must be above zero.
    return mixValue * 0.15f / std::sqrt (driveGain);
}

float SpringReverb::plateWetOf (float timeNormalised) noexcept
{
    // Both branches meet at 30 for 0.7; from there the level rises to 39 at 1, so long times get a
    // stronger tail.
    return timeNormalised >= 0.7f ? 30.0f + 30.0f * (timeNormalised - 0.7f) : 30.0f;
}

SpringReverb::Taps SpringReverb::tapsFor (int32_t springModel, float b, float rate) noexcept
{
    springModel = std::clamp (springModel, 0, 2);
    // The three terms bring in the echoes by stages. d runs -1..1 and trims the early taps around
    // their constants; s follows b but climbs twice as fast above 0.6, without a jump there; e is
    // zero up to 0.8, which keeps the last three taps silent, then rises to 1. For b = 0.9 they
    // are 0.8, 1.2 and 0.5, so in model 0 taps 1, 5 and 8 get 0.37, 0.168 and 0.03.
    const float d = 2.0f * (b - 0.5f);
    const float s = b > 0.6f ? 2.0f * b - 0.6f : b;
    const float e = b >= 0.8f ? (b - 0.8f) / 0.2f : 0.0f;
    const TapGain* gains = springModel == 1 ? tapGainsModel1 : tapGainsModels0And2;

    Taps taps {};

    for (int32_t t = 0; t < numTaps; ++t)
    {
        const float term = t < 4 ? d : t < 7 ? s : e;
        taps.positions[t] = truncateToInt (rate * tapFractions[springModel][t]);
        taps.gains[t] = gains[t].constant + gains[t].slope * term;
    }

    return taps;
}

//==============================================================================
void SpringReverb::prepare (float newRate, int32_t numInputs, int32_t)
    noexcept
{
    // Takes effect even when the rate below is unchanged or refused.
    numChannels = std::clamp (numInputs, 0, (int32_t) maxChannels);

    if (! (newRate > 0.0f && std::isfinite (newRate)) || newRate == sampleRate)
        return;

    sampleRate = newRate;

    for (int32_t ch = 0; ch < maxChannels; ++ch)
    {
        convolvers[0][ch]->prepare (newRate);
        convolvers[1][ch]->prepare (newRate);
        // Each channel has its own plate, run as one input and one output.
        plates[ch]->prepare (newRate, 1, 1);
        shelves[ch].sampleRate = newRate;
    }

    // Tap positions are counted in samples and the shelf design depends on its rate, so both are
    // derived again after the new rate has been stored everywhere.
    buildSpringModel();
    updateBrightness();
}

void SpringReverb::reset() noexcept
{
    // Both pairs are cleared, not just the audible one. Parameters, the fade and loadState keep
    // their values.
    for (int32_t ch = 0; ch < maxChannels; ++ch)
    {
        convolvers[0][ch]->reset();
        convolvers[1][ch]->reset();
        echoes[ch]->clear();
        plates[ch]->reset();
        shelves[ch].resetState();
        meters[ch].clear();
    }
}

void SpringReverb::applyRow (int32_t index, float v, float x) noexcept
{
    switch (index)
    {
        case modelRow:
            // Stored first, because loadResponses reads model back. The echo taps and the shelf
            // also depend on the model, hence both flags; those change at the next block, while
            // the response waits for the fade.
            model.store (std::clamp (truncateToInt (v), 0, 2), relaxed);
            loadResponses();
            pending.request (pendingSpringModel | pendingBrightness);
            break;

        case timeRow:
            for (auto* plate : plates)
            {
                // The plate takes its time in seconds, but its wet level follows the normalised
                // position.
                plate->setParameter (PlateReverb::timeParameter, v, 0);
                plate->setParameter (PlateReverb::wetParameter, plateWetOf (x), 0);
            }
            break;

        case boingyRow:     boingy.store (x, relaxed); pending.request (pendingSpringModel); break;
        case brightRow:     bright.store (x, relaxed); pending.request (pendingBrightness); break;
        case mixRow:        mix.setTarget (x); break;
        case tensionRow:    tension.store (v, relaxed); loadResponses(); break;
        case driveRow:      drive.setTarget (driveGainOf (x)); break;
        case levelRow:      level.setTarget (std::pow (10.0f, v / 20.0f)); break;
        default: break;
    }
}

void SpringReverb::loadResponses() noexcept
{
    // take the second pair: never while the audio thread swaps it in, nor while another load fills it
    for (;;)
    {
        int32_t state = loadState.load (std::memory_order_acquire);

        if (state == loadIdle || state == loadReady)
        {
            // Taking the pair from loadReady replaces a response that has not been swapped in yet,
            // so of several quick changes the last one is heard. The weak form may fail without
            // cause; the loop then simply tries again.
            if (loadState.compare_exchange_weak (state, loadWriting, std::memory_order_acq_rel))
                break;
        }
        else
        {
            // Only the loading thread waits here. The audio thread never loops on loadState; it
            // tries once per block.
            std::this_thread::yield();
        }
    }

    // Stable until loadReady is stored, since the audio thread swaps only from that state.
    const int32_t loading = 1 - activePair.load (std::memory_order_acquire);
    const float* response = springResponse (model.load (relaxed));

    for (auto& convolver : convolvers[loading])
    {
        convolver->loadImpulse (response, springResponseLength, tension.load (relaxed), convolvedLength);
        // An inactive pair is not processed, so any signal left in it dates from when it was last
        // heard.
        convolver->reset();
    }

    // The release publishes the filled convolvers to the audio thread, whose acquiring exchange in
    // advanceFade sees them complete.
    loadState.store (loadReady, std::memory_order_release);
}

void SpringReverb::advanceFade() noexcept
{
    const int32_t state = loadState.load (std::memory_order_acquire);

    // a load in progress or done restarts the fade-out from the present gain
    if ((state == loadWriting || state == loadReady) && fadeState != fadeOut)
        fadeState = fadeOut;

    // At 44100 Hz the step is 0.01, so a full fade takes about 100 blocks. A load arriving at a
    // gain of 0.4 during the fade-in needs only about 40 blocks to reach silence.
    const float step = fadeStepTimesRate / sampleRate;

    if (fadeState == fadeOut)
    {
        fadeGain -= step;

        if (fadeGain <= 0.0f)
        {
            fadeGain = 0.0f;
            // A failed exchange overwrites expected with the state it found, so it is set afresh
            // on each attempt.
            int32_t expected = loadReady;

            // at the silent point the pairs swap; a load still running is waited for in silence
            if (loadState.compare_exchange_strong (expected, loadSwapping, std::memory_order_acquire))
            {
                // Relaxed is enough: the release store of loadIdle that follows makes the new
                // index visible to the next loader.
                activePair.store (1 - activePair.load (relaxed), relaxed);
                loadState.store (loadIdle, std::memory_order_release);
                fadeState = fadeIn;
            }
        }
    }
    else if (fadeState == fadeIn)
    {
        fadeGain += step;

        if (fadeGain >= 1.0f)
        {
            fadeGain = 1.0f;
            fadeState = fadeIdle;
        }
    }
}

void SpringReverb::buildSpringModel() noexcept
{
    // Also runs when only Boingy has changed; the plate settings are then written again with the
    // same values.
    const auto taps = tapsFor (model.load (relaxed), boingy.load (relaxed), sampleRate);

    for (auto& echo : echoes)
        echo->setTaps (numTaps, taps.positions, taps.gains);

    for (auto* plate : plates)
        for (const auto& setting : springPlateSettings)
            plate->setParameter (setting.row, setting.userValue, 0);
}

void SpringReverb::updateBrightness() noexcept
{
    const float b = bright.load (relaxed);

    // The first argument runs from -9 to 8 for model 1 and from -7 to 6 for the others; Bright at
    // 50 % gives -0.5 in both cases.
    if (model.load (relaxed) == 1)
        shelves[0].designHighShelf (17.0f * b - 9.0f, 2000.0f, 1.7f, 1.7f);
    else
        shelves[0].designHighShelf (13.0f * b - 7.0f, 2800.0f, 1.8f, 1.8f);

    // Both shelves have the same rate, so one design serves both channels.
    shelves[1].copyCoefficients (shelves[0]);
}

float SpringReverb::getMeterLevel (int32_t index) noexcept
{
    // Index 0 reads the first channel and any other value the second. Reading clears the peak, so
    // the next call reports only what came after.
    return channel::peakToMeterDb (meters[index == 0 ? 0 : 1].readAndClear());
}

//==============================================================================
void SpringReverb::process (AudioBlock* outputs, const AudioBlock* inputs, int32_t) noexcept
{
    const uint32_t changes = pending.take();

    if ((changes & pendingSpringModel) != 0)   buildSpringModel();
    if ((changes & pendingBrightness) != 0)    updateBrightness();

    // Drive is stepped before the wet gain because wetGainOf compensates for this block's drive.
    const float driveGain = drive.next();
    float wetGain = wetGainOf (mix.next(), driveGain);
    const float levelGain = level.next();

    advanceFade();

    // The fade acts after the convolver, echoes and plate, so at the swap the whole wet path is
    // silent while the dry signal continues.
    if (fadeState != fadeIdle)
        wetGain *= fadeGain;

    // Read after advanceFade, so a swap takes effect in this very block, at gain zero. Only the
    // audio thread writes the index, so no ordering is needed.
    const int32_t active = activePair.load (relaxed);

    for (int32_t ch = 0; ch < numChannels; ++ch)
    {
        float* out = outputs[ch].data();
        float* t = work.data();

        // the input is read before the output is written: they may be one block
        copyBlock (dry.data(), inputs[ch].data());

        // drive, shape, convolve
        copyScaledBlock (t, dry.data(), driveGain);
        // Measures the driven signal ahead of the shaper, so Drive raises the reading but Mix and
        // Level do not.
        meters[ch].raise (blockPeak (t));
        waveshaper.processBlock (t);
        convolvers[active][ch]->process (out, t);

        // the spring's repeats on top of the convolved block, then the plate's tail
        echoes[ch]->process (t, out);
        // work now holds the convolved block plus its echoes and feeds the plate, which overwrites
        // out with that signal and its own tail.
        addBlock (t, out);
        plates[ch]->process (&outputs[ch], &work, 0);

        // wet gain, brightness, dry, level
        scaleBlock (out, wetGain);
        shelves[ch].processInPlace (out);

        // Added after the wet gain and the shelf, so Mix, Bright and the fade leave the dry signal
        // alone; Level scales both.
        if (dryOff == 0)
            addBlock (out, dry.data());

        scaleBlock (out, levelGain);
    }
}
