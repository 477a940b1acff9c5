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
                                                     int32_t rowCount) noexcept
{
    info.table = table;
    info.rowCount = rowCount;
    info.reservedA = 4;
    info.reservedB = 1;
    info.reservedC = 0;
    return table;
}
