#pragma once

#include "engine/AudioBlock.h"
#include "engine/ParameterDescriptor.h"

#include <cstdint>

/** What DspModule::getParameterTable reports: the table, its row count and three
    further fields that are always 4, 1 and 0. */
struct ParameterTableInfo
{
    const ParameterDescriptor* table = nullptr;
    int32_t rowCount = 0;
    int32_t reservedA = 0;
    uint8_t reservedB = 0;
    int32_t reservedC = 0;
};

/** The engine module interface: every reverb algorithm (and every dormant module)
    is a DspModule that the engine prepares, resets, parameterises and runs one
    32-frame block at a time. Virtual calls happen once per block, never per sample.

    Threads: prepare, reset and the parameter operations run on the control thread
    (reset also on the audio thread between blocks); process on the audio thread.
    Only construction allocates.
*/
class DspModule
{
public:
    DspModule() noexcept = default;
    virtual ~DspModule() = default;

    DspModule (const DspModule&) = delete;
    DspModule& operator= (const DspModule&) = delete;

    /** Clears all audio state (delay lines, filter states, envelopes). Never allocates. */
    virtual void reset() noexcept = 0;

    /** Adopts a sample rate (Hz) and channel counts. Never allocates. */
    virtual void prepare (float sampleRate, int32_t numInputs, int32_t numOutputs) noexcept;

    /** Fills the record with the module's table; returns the table, or null. */
    virtual const ParameterDescriptor* getParameterTable (ParameterTableInfo& info) const noexcept;

    /** Converts a normalised value to user units by row `index` and, unless
        onlyConvert is nonzero, applies it through setParameter; returns the user value. */
    virtual float setParameterNormalised (int32_t index, float normalised, int32_t onlyConvert) noexcept = 0;

    /** Clamps a user value by row `index`, applies it unless onlyConvert is nonzero,
        and returns its normalised value. The base returns -1 and changes nothing. */
    virtual float setParameter (int32_t index, float userValue, int32_t onlyConvert) noexcept;

    /** Reserved slots of the interface; nothing overrides or calls them. */
    virtual void reserved1() noexcept {}
    virtual void reserved2() noexcept {}

    /** Recomputes tempo-synced times for a new tempo in BPM. */
    virtual void setTempo (float bpm) noexcept;

    /** Processes one 32-frame block: outputs and inputs are (left, right) block pairs.
        Audio thread; noexcept and allocation-free. */
    virtual void process (AudioBlock* outputs, const AudioBlock* inputs, int32_t unused) noexcept = 0;

    virtual void reserved3() noexcept {}

    /** Returns a meter level; 0 unless a module keeps meters. */
    virtual float getMeterLevel (int32_t index) noexcept;

    /** Stores the enabled flag when it changes; disabling resets the module. */
    virtual void setEnabled (int32_t shouldBeEnabled) noexcept;

    /** Stores the flags field. */
    virtual void setFlags (int32_t newFlags) noexcept;

    virtual int32_t reserved4() noexcept { return 0; }

    int32_t isEnabled() const noexcept  { return enabled; }
    int32_t getFlags() const noexcept   { return flags; }

protected:
    /** Fills a table record the way every algorithm reports its table (the spring
        modules report 0 in the second field). */
    static const ParameterDescriptor* describeTable (ParameterTableInfo& info,
                                                     const ParameterDescriptor* table,
                                                     int32_t rowCount, uint8_t reservedB = 1) noexcept;

    /** setParameterNormalised over one table of numRows rows: an index outside it or
        a NaN gives -1 and changes nothing; else the value is converted by its row and,
        unless onlyConvert is nonzero, applied through setParameter. Returns the user value. */
    float setNormalisedByTable (const ParameterDescriptor* table, int32_t numRows, int32_t index,
                                float normalised, int32_t onlyConvert) noexcept;

private:
    int32_t enabled = 1;
    int32_t flags = 0;
};
