/*
 * Supplies the behaviour a module inherits until it overrides it, and two helpers for modules that
 * have a parameter table. A normalised write is checked, converted by its table row and handed to
 * the virtual setParameter, so the derived class does the storing.
 */
#include "engine/DspModule.h"

void DspModule::prepare (float, int32_t, int32_t) noexcept {}

const ParameterDescriptor* DspModule::getParameterTable (ParameterTableInfo&) const noexcept
{
    return nullptr;
}

float DspModule::setParameter (int32_t, float, int32_t) noexcept
{
    return -1.0f;
}

void DspModule::setTempo (float) noexcept {}

float DspModule::getMeterLevel (int32_t) noexcept
{
    return 0.0f;
}

void DspModule::setEnabled (int32_t shouldBeEnabled) noexcept
{
    // Compared as integers: 1 followed by 2 is stored as a change but resets nothing.
    if (shouldBeEnabled == enabled)
        return;

    enabled = shouldBeEnabled;

    if (enabled == 0)
        reset();
}

void DspModule::setFlags (int32_t newFlags) noexcept
{
    flags = newFlags;
}

const ParameterDescriptor* DspModule::describeTable (ParameterTableInfo& info,
                                                     const ParameterDescriptor* table,
                                                     int32_t rowCount, uint8_t reservedB) noexcept
{
    info.table = table;
    info.rowCount = rowCount;
    info.reservedA = 4;
    info.reservedB = reservedB;
    info.reservedC = 0;
    return table;
}

float DspModule::setNormalisedByTable (const ParameterDescriptor* table, int32_t numRows, int32_t index,
                                       float normalised, int32_t onlyConvert) noexcept
{
    // Only a NaN differs from itself, so the last test rejects it before the table is read.
    if (index < 0 || index >= numRows || ! (normalised == normalised))
        return -1.0f;

    const float userValue = table[index].normalToUser (normalised);

    // The normalised value this returns is dropped, since the caller wants user units.
    if (onlyConvert == 0)
        setParameter (index, userValue, 0);

    return userValue;
}
