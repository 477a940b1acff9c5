#include "engine/BlockFifo.h"

BlockFifo::BlockFifo()
{
    for (auto& queue : queues)
        queue = allocateZeroedFloats ((size_t) capacityFrames);
}

void BlockFifo::reset() noexcept
{
    for (auto& queue : queues)
        if (queue != nullptr)
            std::memset (queue.get(), 0, sizeof (float) * (size_t) capacityFrames);

    // One block of silence is queued: the first block the FIFO processes.
    pending = 0;
    fill = kBlockSize;
}
