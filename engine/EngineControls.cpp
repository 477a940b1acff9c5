#include "engine/EngineControls.h"

#include "engine/ModuleId.h"
#include "engine/NoteLengths.h"
#include "engine/ReverbGate.h"
#include "engine/WetFilterChain.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr auto relaxed = std::memory_order_relaxed;

    /** A level row's gain: 0 at its off position. */
    float levelGainFor (float userDb, float normalised) noexcept
    {
        return normalised == 0.0f ? 0.0f : std::pow (10.0f, userDb / 20.0f);
    }
}

//==============================================================================
const ParameterDescriptor EngineParameterRows::masterParameters[numMasterParameters] =
{
    { taperDecibelsWithOff, -40.0f, 12.0f, 0, "In Level",  nullptr },
    { taperDecibelsWithOff, -40.0f, 12.0f, 0, "Dry Level", nullptr },
    { taperDecibelsWithOff, -40.0f, 12.0f, 0, "Wet Level", nullptr },
    { taperLinear,          0.0f,   1.0f,  0, "Dry L pan", nullptr },
    { taperLinear,          0.0f,   1.0f,  0, "Dry R pan", nullptr },
    { taperLinear,          0.0f,   1.0f,  0, "Wet L pan", nullptr },
    { taperLinear,          0.0f,   1.0f,  0, "Wet R pan", nullptr }
};

const ParameterDescriptor EngineParameterRows::gateParameters[numGateParameters] =
{
    { taperInteger,     0.0f,   1.0f,  0, "Gate",          nullptr },
    { taperLinear,      -60.0f, 12.0f, 0, "Threshold",     nullptr },
    { taperLogarithmic, 0.001f, 1.0f,  0, "Atk time",      nullptr },
    { taperLogarithmic, 0.01f,  2.0f,  0, "Rel time",      nullptr },
    { taperLogarithmic, 0.001f, 1.0f,  0, "Hld time",      nullptr },
    { taperInteger,     0.0f,   1.0f,  0, "Shape",         nullptr },
    { taperLinear,      0.0f,   100.0f, 0, "Slope",        nullptr },
    { taperInteger,     0.0f,   1.0f,  0, "Rel time Sync", nullptr },
    { taperInteger,     0.0f,   10.0f, 0, "Rel time BPM",  nullptr },
    { taperInteger,     0.0f,   1.0f,  0, "Hld time Sync", nullptr },
    { taperInteger,     0.0f,   10.0f, 0, "Hld time BPM",  nullptr }
};

const ParameterDescriptor EngineParameterRows::eqParameters[numEqParameters] =
{
    { taperInteger,                 0.0f,   1.0f,     0, "EQ",      nullptr },
    { taperLinear,                  -18.0f, 18.0f,    0, "P1 Gain", nullptr },
    { taperLogarithmic,             40.0f,  20000.0f, 0, "P1 Freq", nullptr },
    { taperLogarithmicWithEndStops, 0.2f,   20.0f,    0, "P1 Q",    nullptr },
    { taperLinear,                  -18.0f, 18.0f,    0, "P2 Gain", nullptr },
    { taperLogarithmic,             40.0f,  20000.0f, 0, "P2 Freq", nullptr },
    { taperLogarithmicWithEndStops, 0.2f,   20.0f,    0, "P2 Q",    nullptr }
};

//==============================================================================
EngineControls::EngineControls() noexcept
{
    const float defaultEq[2][3] = { { 0.0f, 400.0f, 1.0f }, { 0.0f, 4000.0f, 1.0f } };

    for (int band = 0; band < 2; ++band)
    {
        eqGainDb[band].store (defaultEq[band][0], relaxed);
        eqFrequencyHz[band].store (defaultEq[band][1], relaxed);
        eqQ[band].store (defaultEq[band][2], relaxed);
    }
}

const ParameterDescriptor* EngineControls::getTable (int32_t moduleId, int32_t& numRows) noexcept
{
    switch (moduleId)
    {
        case moduleIdMaster:  numRows = numMasterParameters; return masterParameters;
        case moduleIdGate:    numRows = numGateParameters;   return gateParameters;
        case moduleIdEq:      numRows = numEqParameters;     return eqParameters;
        default:              numRows = 0;                   return nullptr;
    }
}

const ParameterDescriptor* EngineControls::getRow (int32_t moduleId, int32_t row) noexcept
{
    int32_t numRows = 0;
    const ParameterDescriptor* const table = getTable (moduleId, numRows);
    return row >= 0 && row < numRows ? table + row : nullptr;
}

void EngineControls::set (int32_t moduleId, int32_t row, float v, float normalised) noexcept
{
    if (moduleId == moduleIdMaster && row >= 0 && row < numMasterParameters)
        smoothed[row].setTarget (row <= masterWetLevel ? levelGainFor (v, normalised) : v);
    else if (moduleId == moduleIdGate)
        setGate (row, v, normalised);
    else if (moduleId == moduleIdEq)
        setEq (row, v);
}

void EngineControls::setGate (int32_t row, float v, float normalised) noexcept
{
    // Position rows hold clamped whole numbers; the note lengths are indexed by them.
    const auto noteFor = [] (float position) { return noteLengthsBeats[std::clamp ((int32_t) position, 0, numNoteLengths - 1)]; };

    switch (row)
    {
        case gateSwitch:       gateOn.store ((int32_t) v, relaxed); break;
        case gateThreshold:    gateThresholdDb.store (v, relaxed);      pending.request (pendingGateLevels); break;
        case gateAttackTime:   gateAttackSeconds.store (v, relaxed);    pending.request (pendingGateAttack); break;
        case gateReleaseTime:  releaseTimeSeconds.store (v, relaxed);   pending.request (pendingGateRelease); break;
        case gateHoldTime:     holdTimeSeconds.store (v, relaxed);      pending.request (pendingGateHold); break;
        case gateShape:        gateShapeValue.store ((int32_t) v, relaxed); pending.request (pendingGateCurve); break;
        case gateSlope:        gateSlopeValue.store (normalised, relaxed); pending.request (pendingGateCurve); break;
        case gateReleaseSync:  releaseSync.store ((int32_t) v, relaxed); pending.request (pendingGateRelease); break;
        case gateReleaseNote:  releaseNoteBeats.store (noteFor (v), relaxed); pending.request (pendingGateRelease); break;
        case gateHoldSync:     holdSync.store ((int32_t) v, relaxed);   pending.request (pendingGateHold); break;
        case gateHoldNote:     holdNoteBeats.store (noteFor (v), relaxed); pending.request (pendingGateHold); break;
        default: break;
    }
}

void EngineControls::setEq (int32_t row, float v) noexcept
{
    switch (row)
    {
        case eqSwitch:         eqOn.store ((int32_t) v, relaxed); pending.request (pendingEqBand1 | pendingEqBand2); break;
        case eqBand1Gain:      eqGainDb[0].store (v, relaxed);      pending.request (pendingEqBand1); break;
        case eqBand1Frequency: eqFrequencyHz[0].store (v, relaxed); pending.request (pendingEqBand1); break;
        case eqBand1Q:         eqQ[0].store (v, relaxed);           pending.request (pendingEqBand1); break;
        case eqBand2Gain:      eqGainDb[1].store (v, relaxed);      pending.request (pendingEqBand2); break;
        case eqBand2Frequency: eqFrequencyHz[1].store (v, relaxed); pending.request (pendingEqBand2); break;
        case eqBand2Q:         eqQ[1].store (v, relaxed);           pending.request (pendingEqBand2); break;
        default: break;
    }
}

void EngineControls::requestAlgorithm (int32_t type) noexcept
{
    requestedAlgorithm.store (type, relaxed);
    pending.request (pendingSelection);
}

bool EngineControls::setTempo (float bpm) noexcept
{
    // Synced times divide by the tempo.
    if (! std::isfinite (bpm) || bpm <= 0.0f || bpm == tempo.load (relaxed))
        return false;

    tempo.store (bpm, relaxed);
    pending.request (pendingGateRelease | pendingGateHold);
    return true;
}

int32_t EngineControls::applyPending (ReverbGate& gate, WetFilterChain& wet) noexcept
{
    const uint32_t changes = pending.take();

    if (changes == 0)
        return -1;

    apply (changes, gate, wet);
    return (changes & pendingSelection) != 0 ? requestedAlgorithm.load (relaxed) : -1;
}

void EngineControls::apply (uint32_t changes, ReverbGate& gate, WetFilterChain& wet) noexcept
{
    if ((changes & pendingGateLevels) != 0)
    {
        gate.setThreshold (gateThresholdDb.load (relaxed));
        gate.updateThresholds();
    }

    if ((changes & pendingGateCurve) != 0)
    {
        gate.setShape (gateShapeValue.load (relaxed));
        gate.setSlope (gateSlopeValue.load (relaxed));
        gate.updateReleaseCurve();
    }

    // The attack goes first: a hold set in the same block includes the new attack.
    if ((changes & pendingGateAttack) != 0)
        gate.setAttackTime (gateAttackSeconds.load (relaxed));

    if ((changes & pendingGateRelease) != 0)
        gate.setReleaseTime (gateTime (releaseSync, releaseTimeSeconds, releaseNoteBeats, gateParameters[gateReleaseNote]));

    if ((changes & pendingGateHold) != 0)
        gate.setHoldTime (gateTime (holdSync, holdTimeSeconds, holdNoteBeats, gateParameters[gateHoldNote]));

    if ((changes & pendingEqBand1) != 0)  updateEqBand (0, wet);
    if ((changes & pendingEqBand2) != 0)  updateEqBand (1, wet);
}

void EngineControls::redesignEq (WetFilterChain& wet) noexcept
{
    updateEqBand (0, wet);
    updateEqBand (1, wet);
}

void EngineControls::updateEqBand (int32_t band, WetFilterChain& wet) noexcept
{
    wet.designEqBand (band, eqOn.load (relaxed) != 0, eqGainDb[band].load (relaxed),
                      eqFrequencyHz[band].load (relaxed), eqQ[band].load (relaxed));
}

float EngineControls::gateTime (const std::atomic<int32_t>& sync, const std::atomic<float>& seconds,
                                const std::atomic<float>& noteBeats, const ParameterDescriptor& noteRow) const noexcept
{
    if (sync.load (relaxed) == 0)
        return seconds.load (relaxed);

    // A synced time is bounded by its position row (0..10 s), not by the plain time row.
    const float synced = noteBeats.load (relaxed) * 60.0f / tempo.load (relaxed);
    return std::clamp (synced, noteRow.minimum, noteRow.maximum);
}
