/*
 * Runs a reverb channel block by block. The scaled input feeds a gate and an envelope follower and
 * passes through one of four reverb algorithms; the wet signal then goes through a level-dependent
 * tone shelf, the equaliser and the wet gain before it is mixed with the dry signal. Parameter
 * rows are routed by applyRow to the gate, equaliser, level and Opt controls, or forwarded to the
 * requested algorithm. Changes that need work on the audio side wait as requests until process
 * takes them at the start of a block. A new algorithm is swapped in during a crossfade.
 */
#include "engine/dormant/ReverbChannel.h"

#include "engine/BlockOps.h"
#include "engine/algorithms/HallReverb.h"
#include "engine/algorithms/InverseReverb.h"
#include "engine/algorithms/PlateReverb.h"
#include "engine/algorithms/RoomReverb.h"

#include <algorithm>
#include <cmath>

namespace
{
    using EngineRows = EngineParameterRows;
}

// The master, gate and EQ rows are the engine's own; the algorithm choice and the
// three Opt rows are the channel's.
constexpr ParameterDescriptor ReverbChannel::parameterTable[numParameterRows] =
{
    EngineRows::masterParameters[EngineRows::masterInLevel],
    EngineRows::masterParameters[EngineRows::masterDryLevel],
    EngineRows::masterParameters[EngineRows::masterWetLevel],
    EngineRows::masterParameters[EngineRows::masterDryLeftPan],
    EngineRows::masterParameters[EngineRows::masterDryRightPan],
    EngineRows::masterParameters[EngineRows::masterWetLeftPan],
    EngineRows::masterParameters[EngineRows::masterWetRightPan],
    { taperInteger, 0.0f, 3.0f, 0, "Algorithm", nullptr },
    EngineRows::eqParameters[EngineRows::eqSwitch],
    EngineRows::gateParameters[EngineRows::gateSwitch],
    EngineRows::gateParameters[EngineRows::gateThreshold],
    EngineRows::gateParameters[EngineRows::gateAttackTime],
    EngineRows::gateParameters[EngineRows::gateReleaseTime],
    EngineRows::gateParameters[EngineRows::gateHoldTime],
    EngineRows::gateParameters[EngineRows::gateShape],
    EngineRows::gateParameters[EngineRows::gateSlope],
    EngineRows::eqParameters[EngineRows::eqBand1Gain],
    EngineRows::eqParameters[EngineRows::eqBand1Frequency],
    EngineRows::eqParameters[EngineRows::eqBand1Q],
    EngineRows::eqParameters[EngineRows::eqBand2Gain],
    EngineRows::eqParameters[EngineRows::eqBand2Frequency],
    EngineRows::eqParameters[EngineRows::eqBand2Q],
    EngineRows::gateParameters[EngineRows::gateReleaseSync],
    EngineRows::gateParameters[EngineRows::gateReleaseNote],
    EngineRows::gateParameters[EngineRows::gateHoldSync],
    EngineRows::gateParameters[EngineRows::gateHoldNote],
    { taperLinear, -100.0f, 100.0f, 0, "Level Opt", nullptr },
    { taperLinear, -100.0f, 100.0f, 0, "Decay Opt", nullptr },
    { taperLinear, -100.0f, 100.0f, 0, "EQ Opt",    nullptr },
};

// An unnamed cell forwards to the algorithm's row 0 ("Time").
const int32_t ReverbChannel::forwardingTable[numAlgorithms][numForwardedIndices] =
{
    { 0, 1, 2, 3, 6, 7, 8, 9, 11, 12, 13, 14, 4, 15, 10, 16, 18, 19, 0, 0 },    // Hall
    { 0, 1, 2, 3, 9, 6, 7, 4, 8, 10, 12, 13, 14, 15, 0, 0, 0, 0, 0, 0 },        // Plate
    { 0, 1, 2, 3, 6, 9, 10, 8, 4, 7, 12, 13, 0, 0, 0, 0, 0, 0, 0, 0 },          // Room
    { 0, 1, 4, 6, 7, 5, 2, 9, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },            // Inverse
};

namespace
{
    constexpr float crossfadeSeconds = 0.15f;
    // The follower times are turned by prepare into coefficients per block, not per sample,
    // because the follower moves once per block.
    constexpr float followerAttackSeconds = 0.16f;
    constexpr float followerReleaseSeconds = 0.4f;
    constexpr float toneShelfHz = 2800.0f;
    constexpr float toneShelfGain = 0.74f;
    constexpr EqBandShape eqShape { 0.20001f, 19.99999f };

    constexpr auto relaxed = std::memory_order_relaxed;

    /** The algorithms run wet only: the channel mixes the dry signal itself. */
    template <typename Algorithm>
    void makeWetOnly (Algorithm& algorithm) noexcept
    {
        // Both writes are needed: a dry part left in the algorithm would add to the channel's own
        // dry signal and be shaped by the shelf, the equaliser and the wet gain.
        algorithm.setParameter (Algorithm::mixRows.wet, 100.0f, 0);
        algorithm.setParameter (Algorithm::mixRows.dry, 0.0f, 0);
    }
}

//==============================================================================
float ReverbChannel::OptControl::law (float level) const noexcept
{
    // All three Opt rows use this power law. Exponent and gain grow with the same row value, so
    // the result is 1 at one fixed level whatever the row says, and a negative row mirrors the
    // curve about that level.
    return std::pow (level, exponent.load (relaxed)) * gain.load (relaxed);
}

void ReverbChannel::OptControl::set (bool isOn, float newExponent, float newGain) noexcept
{
    exponent.store (newExponent, relaxed);
    gain.store (newGain, relaxed);
    on.store (isOn ? 1 : 0, relaxed);
}

//==============================================================================
// A synced gate time is bounded by the plain time row.
ReverbChannel::ReverbChannel()
    : gateControls (0.5f, parameterTable[gateRelease], parameterTable[gateHold]),
      equaliser (200.0f, 5000.0f, eqShape),
      room (std::make_unique<RoomReverb> (0)),
      hall (std::make_unique<HallReverb> (0)),
      plate (std::make_unique<PlateReverb> (0)),
      inverse (std::make_unique<InverseReverb> (0))
{
    makeWetOnly (*room);
    makeWetOnly (*hall);
    makeWetOnly (*plate);
    makeWetOnly (*inverse);

    algorithms[algorithmHall] = hall.get();
    algorithms[algorithmPlate] = plate.get();
    algorithms[algorithmRoom] = room.get();
    algorithms[algorithmInverse] = inverse.get();
    // Both start on the same algorithm, so a fade that reached its silent point would change
    // nothing.
    running = target = hall.get();

    prepare (44100.0f, 2, 2);
    reset();
}

ReverbChannel::~ReverbChannel() = default;

//==============================================================================
int32_t ReverbChannel::decimationFactorFor (float rate) noexcept
{
    return DecimationStage::factorForRate (rate);
}

void ReverbChannel::prepare (float newRate, int32_t newInputs, int32_t newOutputs) noexcept
{
    // Written as a negated comparison so that NaN is refused too. The previous configuration then
    // stays in force.
    if (! (newRate > 0.0f && std::isfinite (newRate)))
        return;

    newInputs = std::clamp (newInputs, 0, 2);
    newOutputs = std::clamp (newOutputs, 0, 2);

    if (newRate == sampleRate && newInputs == numInputs && newOutputs == numOutputs)
        return;

    sampleRate = newRate;
    numInputs = newInputs;
    numOutputs = newOutputs;

    // a new factor restarts the gathering, so no count runs past its buffer
    const int32_t factor = decimationFactorFor (newRate);
    decimation.setFactor (factor);

    // The algorithms run at the reduced rate, so 96000 with a factor of 2 would prepare them for
    // 48000. They are given two outputs whatever newOutputs is, because process works on a stereo
    // wet pair and mixes down at the end.
    for (auto* algorithm : algorithms)
        algorithm->prepare (newRate / (float) factor, newInputs, 2);

    gate.setSampleRate (newRate);
    equaliser.setSampleRate (newRate);

    for (auto& shelf : tone)
        shelf.sampleRate = newRate;

    crossfade.setFadeTime (crossfadeSeconds, newRate);
    attackCoefficient = 1.0f - std::exp (-(float) kBlockSize / (followerAttackSeconds * newRate));
    // Stored as the part of the level that is kept, while attackCoefficient is the part of the
    // distance covered; process subtracts this one from 1 to match.
    releaseCoefficient = std::exp (-(float) kBlockSize / (followerReleaseSeconds * newRate));

    // the designs that depend on the rate follow it at once
    gateControls.requestAll();
    equaliser.requestBoth();
}

void ReverbChannel::reset() noexcept
{
    // Clears signal state only; the chosen algorithm and a selection still waiting are kept.
    gate.reset();

    for (auto* algorithm : algorithms)
        algorithm->reset();

    equaliser.reset();

    for (auto& shelf : tone)
        shelf.resetState();

    for (auto& meter : meters)
        meter.clear();

    decimation.reset();
    wetRamp.reset();
}

//==============================================================================
DspModule* ReverbChannel::getAlgorithm (int32_t value) const noexcept
{
    return value >= 0 && value < numAlgorithms ? algorithms[value] : nullptr;
}

DspModule* ReverbChannel::selectedAlgorithm() const noexcept
{
    return getAlgorithm (requestedAlgorithm.load (relaxed));
}

float ReverbChannel::setParameter (int32_t index, float userValue, int32_t onlyConvert) noexcept
{
    if (index >= firstForwardedIndex && index < firstForwardedIndex + numForwardedIndices)
    {
        // Forwarded rows go to the requested algorithm, not the one still heard, so edits made
        // during a crossfade already reach the new one. With Plate selected, the fifth forwarded
        // index (offset 4) sets its row 9.
        const int32_t selected = requestedAlgorithm.load (relaxed);
        auto* algorithm = selectedAlgorithm();
        return algorithm != nullptr
                 ? algorithm->setParameter (forwardingTable[selected][index - firstForwardedIndex], userValue, onlyConvert)
                 : -1.0f;
    }

    return TableModule::setParameter (index, userValue, onlyConvert);
}

float ReverbChannel::setParameterNormalised (int32_t index, float normalised, int32_t onlyConvert) noexcept
{
    // Routes as setParameter does, through the same table, with -1 when no algorithm is selected.
    if (index >= firstForwardedIndex && index < firstForwardedIndex + numForwardedIndices)
    {
        const int32_t selected = requestedAlgorithm.load (relaxed);
        auto* algorithm = selectedAlgorithm();
        return algorithm != nullptr
                 ? algorithm->setParameterNormalised (forwardingTable[selected][index - firstForwardedIndex],
                                                      normalised, onlyConvert)
                 : -1.0f;
    }

    return TableModule::setParameterNormalised (index, normalised, onlyConvert);
}

void ReverbChannel::applyRow (int32_t index, float v, float x) noexcept
{
    // The gate and EQ rows run in the order of the engine's gate and EQ modules.
    if (index >= gateSwitch && index <= gateSlope)
    {
        // Only the offset from the first row of the run is carried over, so the channel's rows
        // must keep the engine's order without gaps. Inserting a row in the middle would shift the
        // later ones onto wrong controls.
        gateControls.set (index - gateSwitch + EngineRows::gateSwitch, v, x);
        return;
    }

    if (index >= gateReleaseSync && index <= gateHoldNote)
    {
        gateControls.set (index - gateReleaseSync + EngineRows::gateReleaseSync, v, x);
        return;
    }

    if (index >= eqBand1Gain && index <= eqBand2Q)
    {
        equaliser.set (index - eqBand1Gain + EngineRows::eqBand1Gain, v);
        return;
    }

    // the levels and pans are the engine's master rows, in its order
    if (index <= wetRightPan)
    {
        levels.set (index - inLevel + EngineRows::masterInLevel, v, x);
        return;
    }

    switch (index)
    {
        case algorithmRow:      selectAlgorithm (truncateToInt (v)); break;
        case eqSwitch:          equaliser.set (EngineRows::eqSwitch, v); break;

        case levelOpt:
            // At 100 the exponent is 1 and the gain 10^0.75, about 5.62, so a level of 0.1 gives
            // 0.56; at -100 the same level gives 1.78. The result is 1 at a level of about 0.178.
            levelOptControl.set (v != 0.0f, v / 100.0f, std::pow (10.0f, 0.75f * v / 100.0f));
            break;

        case decayOpt:
            // At 100 the exponent is 0.36 and the gain 10^0.45, about 2.82, which is the decay
            // scale at level 1. The scale is 1 at a level of about 0.056.
            decayOptControl.set (v != 0.0f, (v / 100.0f) * 9.0f / 25.0f, std::pow (10.0f, (v / 100.0f) * 9.0f / 20.0f));

            // off: the decay times are the algorithms' own again, at once
            if (v == 0.0f)
            {
                // process stops writing the scale once the row is off, so the last one would
                // otherwise stay. The inverse algorithm takes no scale.
                hall->setDecayScale (1.0f);
                plate->setDecayScale (1.0f);
                room->setDecayScale (1.0f);
            }
            break;

        case eqOpt:
            // At 0 the exponent is 0 and the gain 1, so the shelf no longer follows the level and
            // keeps toneShelfGain.
            eqOptControl.set (v != 0.0f, v != 0.0f ? v / 100.0f : 0.0f, v != 0.0f ? std::pow (10.0f, v / 100.0f) : 1.0f);
            break;

        default: break;
    }
}

void ReverbChannel::selectAlgorithm (int32_t value) noexcept
{
    if (value < 0 || value >= numAlgorithms)
        return;

    // The value is stored before the request is raised, because applyPending reads it after taking
    // the request. An index out of range leaves the earlier choice alone.
    requestedAlgorithm.store (value, relaxed);
    selectionPending.request (1);
}

void ReverbChannel::setTempo (float bpm) noexcept
{
    // The gate controls judge the tempo first; one they turn down does not reach the algorithms.
    if (! gateControls.setTempo (bpm))
        return;

    for (auto* algorithm : algorithms)
        algorithm->setTempo (bpm);
}

float ReverbChannel::getMeterLevel (int32_t index) noexcept
{
    if (index < 0 || index > 3)
        return 0.0f;

    // Reading clears the meter, so a call reports the peak since the previous one. Indices 0 and 1
    // are the inputs, 2 and 3 the outputs.
    return channel::peakToMeterDb (meters[index].readAndClear());
}

void ReverbChannel::panGains (float pan, float& leftGain, float& rightGain) noexcept
{
    channel::panGains (pan, leftGain, rightGain);
}

//==============================================================================
float ReverbChannel::levelOptFactor (float level) const noexcept
{
    // The limits bound the change of the wet gain: with the row at 100, level 1 gives 5.62 and is
    // held at 3.5.
    return std::clamp (levelOptControl.law (level), 0.2f, 3.5f);
}

float ReverbChannel::decayOptScale (float level) const noexcept
{
    return decayOptControl.law (level);
}

float ReverbChannel::eqOptShelfGain (float level) const noexcept
{
    // With the row at 100, a level of 0.1 gives 0.74, while level 1 gives 7.4 and is held at 2.7.
    return std::clamp (std::pow (level, eqOptControl.exponent.load (relaxed)) * toneShelfGain
                         * eqOptControl.gain.load (relaxed), 0.2f, 2.7f);
}

bool ReverbChannel::hasDecayScale (const DspModule* module) const noexcept
{
    // False for the inverse algorithm and also for null, so process may ask about running without
    // checking it first.
    return module == hall.get() || module == plate.get() || module == room.get();
}

void ReverbChannel::setDecayScale (DspModule* module, float scale) noexcept
{
    if (module == hall.get())         hall->setDecayScale (scale);
    else if (module == plate.get())   plate->setDecayScale (scale);
    else if (module == room.get())    room->setDecayScale (scale);
}

void ReverbChannel::applyPending() noexcept
{
    gateControls.applyPending (gate);
    equaliser.applyPending();

    if (selectionPending.take() != 0)
    {
        DspModule* selected = selectedAlgorithm();

        if (selected != nullptr)
        {
            // the new algorithm starts from silence; the one heard fades out first
            if (selected != running)
            {
                selected->reset();
                crossfade.begin();
            }

            // Set even when the selection is the running algorithm. Going back to it in the middle
            // of a fade thus cancels the change, since the swap at the silent point then assigns
            // the same pointer.
            target = selected;
        }
    }
}

//==============================================================================
void ReverbChannel::process (AudioBlock* outputs, const AudioBlock* inputs, int32_t) noexcept
{
    applyPending();

    // input level
    const float inGain = levels.next (EngineRows::masterInLevel);

    if (numInputs == 0)
    {
        clearBlock (input[0].data());
        clearBlock (input[1].data());
    }
    else
    {
        copyScaledBlock (input[0].data(), inputs[0].data(), inGain);
        // A mono input feeds both channels, so everything after this works on a stereo pair.
        copyScaledBlock (input[1].data(), inputs[numInputs >= 2 ? 1 : 0].data(), inGain);
    }

    meters[0].raise (blockPeak (input[0].data()));
    meters[1].raise (blockPeak (input[1].data()));

    // crossfade: the new algorithm takes over at the silent point
    crossfade.advance ([this] { running = target; });

    // gate and envelope follower
    float gateGain = 0.0f;
    const float detected = gate.computeGain (input, gateGain);
    // A level that falls or holds moves by the release share, a rising one by the attack share.
    // The detected value is used whether or not the gate is switched on.
    const float coefficient = detected <= followerLevel ? 1.0f - releaseCoefficient : attackCoefficient;
    // The floor matters for negative Opt rows: they raise the level to a negative power, which
    // grows without bound as the level nears 0.
    followerLevel = std::max (followerLevel + (detected - followerLevel) * coefficient, followerFloor);

    if (decayOptControl.on.load (relaxed) != 0 && hasDecayScale (running))
        setDecayScale (running, decayOptScale (followerLevel));

    // wet
    if (running == nullptr)
    {
        copyBlock (wet[0].data(), input[0].data());
        copyBlock (wet[1].data(), input[1].data());
    }
    else
    {
        decimation.process (*running, wet, input);
    }

    // tone shelf, then the equaliser
    tone[0].designHighShelf (toneShelfHz, eqOptShelfGain (followerLevel));
    // One design per block serves both channels, while each shelf filters its own channel. It is
    // redone every block because the gain can follow the envelope.
    tone[1].copyCoefficients (tone[0]);

    for (int c = 0; c < 2; ++c)
    {
        tone[c].process (wet[c].data());
        equaliser.process (c, wet[c].data());
    }

    // wet gain
    const bool gated = gateControls.isOn();
    const bool levelOptOn = levelOptControl.on.load (relaxed) != 0;
    const float wetGain = crossfade.getGain() * levels.next (EngineRows::masterWetLevel);

    // Without gate or Level Opt one gain covers the whole block. Either of them changes its factor
    // from block to block, so the product is approached through a ramp, which avoids steps at the
    // block edges.
    if (! gated && ! levelOptOn)
    {
        scaleBlock (wet[0].data(), wetGain);
        scaleBlock (wet[1].data(), wetGain);
    }
    else
    {
        float rampTarget = wetGain;

        if (levelOptOn)
            rampTarget *= levelOptFactor (followerLevel);

        if (gated)
            rampTarget *= gateGain;

        const AudioBlock& ramp = wetRamp.rampTo (rampTarget);
        multiplyBlock (wet[0].data(), ramp.data());
        multiplyBlock (wet[1].data(), ramp.data());
    }

    // mix: the wet pair carries its gain already
    const bool stereoOut = numOutputs >= 2;
    // The wet gain passed is 1 because the wet level would otherwise count twice. The dry signal
    // is the input after its input gain.
    levels.mix (outputs, wet, input, 1.0f, levels.next (EngineRows::masterDryLevel), stereoOut);

    meters[2].raise (blockPeak (outputs[0].data()));
    // With a single output the second output meter repeats the first.
    meters[3].raise (blockPeak (stereoOut ? outputs[1].data() : outputs[0].data()));
}
