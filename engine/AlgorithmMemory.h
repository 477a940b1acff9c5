#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class DelayLine;
class ResizeFade;

/** The memory of one algorithm as the engine tends it while the algorithm is not
    heard: its module object and its delay lines (whose buffers lie apart). Once it
    has been faded out, its lines are cleared a little per block (clearAheadStep), so
    that when it is selected again its reset finds every line already zero and the
    first blocks read whole lines as they are. Without it those blocks would zero, as
    they read, what lies between each line's read and write positions, as the first
    block after a Size change does (Hall at Size 0.8: 80657 samples, 315 KB; callgrind
    counts that block at 3-40 times a steady one, the first block after a switch at
    1.1-1.3 times; docs/engine-worst-block.md). Audio thread, except where said.
*/
struct AlgorithmMemory
{
    const void* object = nullptr;   // the module object itself
    size_t objectBytes = 0;
    std::vector<DelayLine*> lines;  // filled at construction, never changed while processing

    /** Once the algorithm has been faded out: its lines are cleared ahead from the first on. */
    void startClearing() noexcept                   { stale = true; nextLine = 0; }

    /** Once it is reset (selected again): no more clearing. */
    void stopClearing() noexcept                    { stale = false; }

    /** True while some line is still to be cleared ahead. */
    bool needsClearing() const noexcept             { return stale; }

    /** Clears ahead up to budgetSamples samples, line after line, from where the last
        step stopped; the clearing ends once every line is cleared. */
    void clearAheadStep (int32_t budgetSamples) noexcept;

    /** True once every line has been cleared ahead and not written since (for
        inspection between blocks). */
    bool isClearedAhead() const noexcept;

    /** Asks for every cache line of the module object at once. */
    void prefetchObject() const noexcept;

private:
    bool stale = false;             // faded out, and not every line cleared yet
    size_t nextLine = 0;            // where the clearing has got to
};

//==============================================================================
/** The prefetching of the memory an algorithm touches first after the midpoint of
    a fade, a few cache lines per block while the fade goes out, so that its first
    block does not wait on cache and TLB misses for memory last touched seconds
    ago. Before a switch's midpoint, for the selected algorithm: the stretch of
    every line its first blocks can reach (its length behind the write index and
    a few blocks ahead), then again the read and write positions, then the module
    object. (An algorithm's own resize needs none: its reset keeps every line
    writing where it did, and reads nothing older until the writes reach it.)
    Only prefetches: nothing is read or written. Audio thread.
*/
class CacheWarming
{
public:
    /** Cache lines prefetched per block at most while a fade goes out towards a midpoint
        after which an algorithm touches memory it has not touched for long: 8 KB, which
        starts the largest (about 750 KB before a switch) some 90 blocks before the
        midpoint. Fewer lines per block start earlier, and more of them are evicted again. */
    static constexpr int32_t cacheLinesPerBlock = 128;

    /** Starts a pass over the memory of the algorithm just selected. */
    void begin (const AlgorithmMemory& memory) noexcept;

    /** True while a pass has cache lines left. */
    bool isRunning() const noexcept                 { return phase != done; }

    /** One block's share of the pass, as late as the fade allows. A fade no longer
        going out, or a selection other than the pass's algorithm, ends the pass. */
    void step (const ResizeFade& crossfade, const AlgorithmMemory* selected) noexcept;

    /** The cache lines the pass has still to prefetch. */
    int32_t getRemaining() const noexcept           { return remaining; }

private:
    enum Phase : int32_t { windows, positions, object, done };

    bool prefetchNext (int32_t& budget) noexcept;

    const AlgorithmMemory* memory = nullptr;
    int32_t phase = done;
    int32_t round = 0;                  // the windows go in rounds, a part of every line each
    size_t line = 0;                    // the line being prefetched
    int32_t offset = 0;                 // cache lines into its part (or into the object)
    int32_t remaining = 0;              // cache lines still to prefetch, as counted at the start
};
