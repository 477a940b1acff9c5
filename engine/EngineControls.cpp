/*
 * Holds the engine's own settings for the master, gate and EQ modules and passes changes on to the
 * processing objects. A gate or EQ write is converted to the form its row asks for, stored in an
 * atomic field and marked as pending; applyPending later takes the marks and updates only the
 * parts they name, from the values then stored. Several writes between two calls therefore cost
 * one update. Master rows skip the marks and set the target of a smoothed value directly, while an
 * algorithm choice waits under a mark of its own until applyPending returns it.
 */
#include "engine/EngineControls.h"

#include "engine/ModuleId.h"
#include "engine/NoteLengths.h"
#include "engine/ReverbGate.h"
#include "engine/WetFilterChain.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Relaxed order keeps each load and store whole but orders nothing between different fields.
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

    /** The form a write keeps in its field. */
    float storedForm (const ControlRow& row, float userValue, float normalised) noexcept
    {
        // Casts cut towards zero, so 1.9 is kept as 1. A note row keeps the length in beats, not
        // the position: 2.7 picks entry 2, and positions outside the table take its first or last
        // entry.
        switch (row.form)
        {
            case ControlRow::userValue:     return userValue;
            case ControlRow::wholeNumber:   return (float) (int32_t) userValue;
            case ControlRow::normalised:    return normalised;
            case ControlRow::noteBeats:     return noteLengthsBeats[std::clamp ((int32_t) userValue, 0, numNoteLengths - 1)];
        }

        // Reached only if the form is none of the enumerators above.
        return userValue;
    }

    /** Stores each field's initial value. */
    template <size_t numRows>
    void storeControlInitials (const std::array<ControlRow, numRows>& rows, std::atomic<float> (&values)[numRows]) noexcept
    {
        // Initial values are already in stored form: 1.0 on a noteBeats row means one beat, not
        // position 1. Nothing is marked as pending here.
        for (size_t row = 0; row < numRows; ++row)
            values[row].store (rows[row].initial, relaxed);
    }

    /** Keeps a clamped write in its row's form and marks the row's updates; a row
        outside the table changes nothing. */
    template <size_t numRows>
    void storeControlRow (const std::array<ControlRow, numRows>& rows, std::atomic<float> (&values)[numRows],
                          PendingUpdates& pending, int32_t row, float userValue, float normalised) noexcept
    {
        if (row < 0 || row >= (int32_t) numRows)
            return;

        // The value goes in before the mark. In the other order a reader could take the mark, load
        // the old value and not be told of the new one.
        values[row].store (storedForm (rows[(size_t) row], userValue, normalised), relaxed);
        pending.request (rows[(size_t) row].updates);
    }
}

//==============================================================================
constexpr std::array<ControlRow, EngineParameterRows::numEqParameters> EqControls::rows =
    rowTableByIndex<EngineParameterRows::EqRow, ControlRow, EngineParameterRows::numEqParameters> ({
        { Rows::eqSwitch,         { ControlRow::wholeNumber, 0.0f,    band1Bit | band2Bit } },
        { Rows::eqBand1Gain,      { ControlRow::userValue,   0.0f,    band1Bit } },
        { Rows::eqBand1Frequency, { ControlRow::userValue,   400.0f,  band1Bit } },
        { Rows::eqBand1Q,         { ControlRow::userValue,   1.0f,    band1Bit } },
        { Rows::eqBand2Gain,      { ControlRow::userValue,   0.0f,    band2Bit } },
        { Rows::eqBand2Frequency, { ControlRow::userValue,   4000.0f, band2Bit } },
        { Rows::eqBand2Q,         { ControlRow::userValue,   1.0f,    band2Bit } }
    });

EqControls::EqControls (float band1Hz, float band2Hz) noexcept
{
    storeControlInitials (rows, values);

    // Must follow the table's initial values, which would overwrite these two.
    values[Rows::eqBand1Frequency].store (band1Hz, relaxed);
    values[Rows::eqBand2Frequency].store (band2Hz, relaxed);
}

void EqControls::set (int32_t row, float v) noexcept
{
    // The user value also fills the normalised argument, which is harmless only as long as no EQ
    // row uses the normalised form.
    storeControlRow (rows, values, pending, row, v, v);
}

//==============================================================================
constexpr std::array<ControlRow, EngineParameterRows::numGateParameters> GateControls::rows =
    rowTableByIndex<EngineParameterRows::GateRow, ControlRow, EngineParameterRows::numGateParameters> ({
        { Rows::gateSwitch,      { ControlRow::wholeNumber, 0.0f,   0 } },
        { Rows::gateThreshold,   { ControlRow::userValue,   -60.0f, pendingLevels } },
        { Rows::gateAttackTime,  { ControlRow::userValue,   0.002f, pendingAttack } },
        { Rows::gateReleaseTime, { ControlRow::userValue,   0.3f,   pendingRelease } },
        { Rows::gateHoldTime,    { ControlRow::userValue,   0.3f,   pendingHold } },
        { Rows::gateShape,       { ControlRow::wholeNumber, 0.0f,   pendingCurve } },
        { Rows::gateSlope,       { ControlRow::normalised,  0.5f,   pendingCurve } },
        { Rows::gateReleaseSync, { ControlRow::wholeNumber, 0.0f,   pendingRelease } },
        { Rows::gateReleaseNote, { ControlRow::noteBeats,   1.0f,   pendingRelease } },
        { Rows::gateHoldSync,    { ControlRow::wholeNumber, 0.0f,   pendingHold } },
        { Rows::gateHoldNote,    { ControlRow::noteBeats,   1.0f,   pendingHold } }
    });

GateControls::GateControls (float releaseSeconds, const ParameterDescriptor& releaseRow,
                            const ParameterDescriptor& holdRow) noexcept
    : releaseBounds (releaseRow), holdBounds (holdRow)
{
    storeControlInitials (rows, values);

    // Replaces the table's release time, so it has to come after the initial values.
    values[Rows::gateReleaseTime].store (releaseSeconds, relaxed);
}

void GateControls::set (int32_t row, float v, float normalised) noexcept
{
    storeControlRow (rows, values, pending, row, v, normalised);
}

bool GateControls::setTempo (float bpm) noexcept
{
    // Synced times divide by the tempo.
    if (! std::isfinite (bpm) || bpm <= 0.0f || bpm == tempo.load (relaxed))
        return false;

    // Stored before the marks, so that whoever takes them computes with the new tempo.
    tempo.store (bpm, relaxed);
    // Marked whether or not sync is on; with sync off, the plain seconds are simply sent again.
    pending.request (pendingRelease | pendingHold);
    return true;
}

void GateControls::requestAll() noexcept
{
    // Covers each mark the gate's rows use, so the next applyPending sends every setting, written
    // or not. The switch row has no mark, as its entry in the table is 0.
    pending.request (pendingAttack | pendingRelease | pendingHold | pendingLevels | pendingCurve);
}

void GateControls::applyPending (ReverbGate& gate) noexcept
{
    if (pending.isEmpty())
        return;

    // Taken before any value is loaded, so a write that lands during the updates below leaves its
    // mark for the next call.
    const uint32_t changes = pending.take();

    if ((changes & pendingLevels) != 0)
    {
        // The setter and the update after it belong together, here and for the curve below.
        gate.setThreshold (load (Rows::gateThreshold));
        gate.updateThresholds();
    }

    // Shape and slope share one mark, so a change to either sends both before the curve is
    // recomputed once.
    if ((changes & pendingCurve) != 0)
    {
        gate.setShape ((int32_t) load (Rows::gateShape));
        gate.setSlope (load (Rows::gateSlope));
        gate.updateReleaseCurve();
    }

    // The attack goes first: a hold set in the same block includes the new attack.
    if ((changes & pendingAttack) != 0)
        gate.setAttackTime (load (Rows::gateAttackTime));

    if ((changes & pendingRelease) != 0)
        gate.setReleaseTime (syncedOrPlain (Rows::gateReleaseSync, Rows::gateReleaseTime, Rows::gateReleaseNote, releaseBounds));

    if ((changes & pendingHold) != 0)
        gate.setHoldTime (syncedOrPlain (Rows::gateHoldSync, Rows::gateHoldTime, Rows::gateHoldNote, holdBounds));
}

float GateControls::syncedOrPlain (Rows::GateRow sync, Rows::GateRow seconds, Rows::GateRow noteBeats,
                                   const ParameterDescriptor& bounds) const noexcept
{
    // The plain time is returned as stored; the bounds apply to synced times only.
    if (load (sync) == 0.0f)
        return load (seconds);

    // One beat at 120 BPM gives 1 * 60 / 120 = 0.5 s. Four beats at 20 BPM would give 12 s, which
    // the clamp cuts to the row's maximum of 10 s. setTempo lets only finite tempos above 0
    // through, so it cannot bring in a zero divisor.
    const float synced = load (noteBeats) * 60.0f / tempo.load (relaxed);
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
        case moduleIdMaster:  numRows = numMasterParameters; return masterParameters.data();
        case moduleIdGate:    numRows = numGateParameters;   return gateParameters.data();
        case moduleIdEq:      numRows = numEqParameters;     return eqParameters.data();
        // The zero count matters as much as the null: getRow relies on it to refuse every row of
        // an unknown module.
        default:              numRows = 0;                   return nullptr;
    }
}

const ParameterDescriptor* EngineControls::getRow (int32_t moduleId, int32_t row) noexcept
{
    int32_t numRows = 0;
    const ParameterDescriptor* const table = getTable (moduleId, numRows);
    // The range test comes first, so no offset is ever added to a null table.
    return row >= 0 && row < numRows ? table + row : nullptr;
}

void EngineControls::set (int32_t moduleId, int32_t row, float v, float normalised) noexcept
{
    // The row is checked here because it indexes smoothed directly; gate and EQ rows are checked
    // in storeControlRow. An unknown module or row is ignored without a report.
    if (moduleId == moduleIdMaster && row >= 0 && row < numMasterParameters)
        smoothed[row].setTarget (masterRowTarget (row, v, normalised));
    else if (moduleId == moduleIdGate)
        gateControls.set (row, v, normalised);
    else if (moduleId == moduleIdEq)
        eqControls.set (row, v);
}

void EngineControls::requestAlgorithm (int32_t type) noexcept
{
    // The type is stored before its mark. If a second request arrives before the first is taken,
    // the later type wins.
    requestedAlgorithm.store (type, relaxed);
    selectionPending.request (1);
}

int32_t EngineControls::applyPending (ReverbGate& gate, WetFilterChain& wet) noexcept
{
    gateControls.applyPending (gate);
    eqControls.applyPending (WetEqDesigner { wet });

    // Returns the requested type once per mark and -1 when nothing is waiting. The cheap test
    // comes first, so take runs only when there is something to take. The 1 used as a mark carries
    // no meaning beyond being nonzero.
    return ! selectionPending.isEmpty() && selectionPending.take() != 0 ? requestedAlgorithm.load (relaxed) : -1;
}

void EngineControls::redesignEq (WetFilterChain& wet) noexcept
{
    // Touches the EQ only: waiting gate changes and algorithm requests stay pending for
    // applyPending.
    eqControls.designBoth (WetEqDesigner { wet });
}
