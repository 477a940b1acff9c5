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

    /** Designs the EQ bands into the wet filter chain. */
    struct WetEqDesigner
    {
        WetFilterChain& wet;

        void operator() (int32_t band, bool on, float gainDb, float frequencyHz, float q) const noexcept
        {
            wet.designEqBand (band, on, gainDb, frequencyHz, q);
        }
    };
}

//==============================================================================
EqControls::EqControls (float band1Hz, float band2Hz) noexcept
{
    const float bandHz[2] = { band1Hz, band2Hz };

    for (int band = 0; band < 2; ++band)
    {
        gainDb[band].store (0.0f, relaxed);
        frequencyHz[band].store (bandHz[band], relaxed);
        q[band].store (1.0f, relaxed);
    }
}

void EqControls::set (int32_t row, float v) noexcept
{
    using Rows = EngineParameterRows;

    switch (row)
    {
        case Rows::eqSwitch:         on.store ((int32_t) v, relaxed); pending.request (band1Bit | band2Bit); break;
        case Rows::eqBand1Gain:      gainDb[0].store (v, relaxed);      pending.request (band1Bit); break;
        case Rows::eqBand1Frequency: frequencyHz[0].store (v, relaxed); pending.request (band1Bit); break;
        case Rows::eqBand1Q:         q[0].store (v, relaxed);           pending.request (band1Bit); break;
        case Rows::eqBand2Gain:      gainDb[1].store (v, relaxed);      pending.request (band2Bit); break;
        case Rows::eqBand2Frequency: frequencyHz[1].store (v, relaxed); pending.request (band2Bit); break;
        case Rows::eqBand2Q:         q[1].store (v, relaxed);           pending.request (band2Bit); break;
        default: break;
    }
}

//==============================================================================
GateControls::GateControls (float releaseSeconds, const ParameterDescriptor& releaseRow,
                            const ParameterDescriptor& holdRow) noexcept
    : releaseBounds (releaseRow), holdBounds (holdRow), releaseTimeSeconds (releaseSeconds)
{
}

void GateControls::set (int32_t row, float v, float normalised) noexcept
{
    using Rows = EngineParameterRows;

    // Position rows hold clamped whole numbers; the note lengths are indexed by them.
    const auto noteFor = [] (float position) { return noteLengthsBeats[std::clamp ((int32_t) position, 0, numNoteLengths - 1)]; };

    switch (row)
    {
        case Rows::gateSwitch:       gateOn.store ((int32_t) v, relaxed); break;
        case Rows::gateThreshold:    thresholdDb.store (v, relaxed);        pending.request (pendingLevels); break;
        case Rows::gateAttackTime:   attackSeconds.store (v, relaxed);      pending.request (pendingAttack); break;
        case Rows::gateReleaseTime:  releaseTimeSeconds.store (v, relaxed); pending.request (pendingRelease); break;
        case Rows::gateHoldTime:     holdTimeSeconds.store (v, relaxed);    pending.request (pendingHold); break;
        case Rows::gateShape:        shapeValue.store ((int32_t) v, relaxed); pending.request (pendingCurve); break;
        case Rows::gateSlope:        slopeValue.store (normalised, relaxed); pending.request (pendingCurve); break;
        case Rows::gateReleaseSync:  releaseSync.store ((int32_t) v, relaxed); pending.request (pendingRelease); break;
        case Rows::gateReleaseNote:  releaseNoteBeats.store (noteFor (v), relaxed); pending.request (pendingRelease); break;
        case Rows::gateHoldSync:     holdSync.store ((int32_t) v, relaxed); pending.request (pendingHold); break;
        case Rows::gateHoldNote:     holdNoteBeats.store (noteFor (v), relaxed); pending.request (pendingHold); break;
        default: break;
    }
}

bool GateControls::setTempo (float bpm) noexcept
{
    // Synced times divide by the tempo.
    if (! std::isfinite (bpm) || bpm <= 0.0f || bpm == tempo.load (relaxed))
        return false;

    tempo.store (bpm, relaxed);
    pending.request (pendingRelease | pendingHold);
    return true;
}

void GateControls::requestAll() noexcept
{
    pending.request (pendingAttack | pendingRelease | pendingHold | pendingLevels | pendingCurve);
}

void GateControls::applyPending (ReverbGate& gate) noexcept
{
    if (pending.isEmpty())
        return;

    const uint32_t changes = pending.take();

    if ((changes & pendingLevels) != 0)
    {
        gate.setThreshold (thresholdDb.load (relaxed));
        gate.updateThresholds();
    }

    if ((changes & pendingCurve) != 0)
    {
        gate.setShape (shapeValue.load (relaxed));
        gate.setSlope (slopeValue.load (relaxed));
        gate.updateReleaseCurve();
    }

    // The attack goes first: a hold set in the same block includes the new attack.
    if ((changes & pendingAttack) != 0)
        gate.setAttackTime (attackSeconds.load (relaxed));

    if ((changes & pendingRelease) != 0)
        gate.setReleaseTime (syncedOrPlain (releaseSync, releaseTimeSeconds, releaseNoteBeats, releaseBounds));

    if ((changes & pendingHold) != 0)
        gate.setHoldTime (syncedOrPlain (holdSync, holdTimeSeconds, holdNoteBeats, holdBounds));
}

float GateControls::syncedOrPlain (const std::atomic<int32_t>& sync, const std::atomic<float>& seconds,
                                   const std::atomic<float>& noteBeats, const ParameterDescriptor& bounds) const noexcept
{
    if (sync.load (relaxed) == 0)
        return seconds.load (relaxed);

    const float synced = noteBeats.load (relaxed) * 60.0f / tempo.load (relaxed);
    return std::clamp (synced, bounds.minimum, bounds.maximum);
}

//==============================================================================
// A synced time is bounded by its position row (0..10 s), not by the plain time row.
EngineControls::EngineControls() noexcept
    : gateControls (0.3f, gateParameters[gateReleaseNote], gateParameters[gateHoldNote]),
      eqControls (400.0f, 4000.0f)
{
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
        smoothed[row].setTarget (masterRowTarget (row, v, normalised));
    else if (moduleId == moduleIdGate)
        gateControls.set (row, v, normalised);
    else if (moduleId == moduleIdEq)
        eqControls.set (row, v);
}

void EngineControls::requestAlgorithm (int32_t type) noexcept
{
    requestedAlgorithm.store (type, relaxed);
    selectionPending.request (1);
}

int32_t EngineControls::applyPending (ReverbGate& gate, WetFilterChain& wet) noexcept
{
    gateControls.applyPending (gate);
    eqControls.applyPending (WetEqDesigner { wet });

    return ! selectionPending.isEmpty() && selectionPending.take() != 0 ? requestedAlgorithm.load (relaxed) : -1;
}

void EngineControls::redesignEq (WetFilterChain& wet) noexcept
{
    eqControls.designBoth (WetEqDesigner { wet });
}
