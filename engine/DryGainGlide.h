#pragma once

#include <algorithm>

/** The four dry gains of the final mix as they are heard, in the order input L to
    left, input L to right, input R to left, input R to right.

    They follow their targets block by block, except where the targets step: when
    the gains change hands between the engine's own dry pans and the Source
    algorithm's (at the midpoint of a switch to or from it), and when a source is
    moved while Source is heard. From such a step the heard gains move along a
    straight line, one fraction of the way per block, from where they were towards
    the present targets, which are then heard exactly.

    Outside a glide the gains heard on the engine's pans are the pans as the owner
    last applied them: the glide keeps nothing then (a block costs one test) and
    asks the owner for them only when the Source algorithm's gains take over.

    Audio thread; nothing allocates.
*/
class DryGainGlide
{
public:
    static constexpr int numGains = 4;

    /** Notes a block whose targets are the Source algorithm's own gains (sourceGains,
        numGains of them). On the first such block after the engine's pans the gains
        glide from those heard last, moving switchFraction of the way per block; unless
        a glide was running, lastPanGains (float*) writes the pan gains of the last
        block. Later blocks start a glide moving moveFraction where the gains change. */
    template <typename LastPanGains>
    void noteSourceGains (const float* sourceGains, LastPanGains&& lastPanGains, float switchFraction,
                          float moveFraction) noexcept
    {
        if (! targetsFromSource)
        {
            if (! isGliding())
                lastPanGains (heard);

            begin (switchFraction);
        }
        else if (! std::equal (sourceGains, sourceGains + numGains, lastSourceGains))
        {
            begin (moveFraction);
        }

        targetsFromSource = true;
        std::copy (sourceGains, sourceGains + numGains, lastSourceGains);
    }

    /** Notes that from this block on the targets are the engine's pans again (the
        midpoint of a switch away from Source): a glide starts, moving switchFraction
        of the way per block. Blocks on the pans need no call. */
    void returnToPans (float switchFraction) noexcept
    {
        if (targetsFromSource)
        {
            begin (switchFraction);
            targetsFromSource = false;
        }
    }

    bool isGliding() const noexcept     { return fraction < 1.0f; }

    /** One block of a glide: start receives the gains heard at the end of the last
        block, end those at the end of this one, given this block's targets. */
    void advance (const float* targets, float* start, float* end) noexcept
    {
        std::copy (heard, heard + numGains, start);
        fraction = std::min (1.0f, fraction + fractionPerBlock);

        for (int k = 0; k < numGains; ++k)
            heard[k] = fraction < 1.0f ? from[k] + (targets[k] - from[k]) * fraction : targets[k];

        std::copy (heard, heard + numGains, end);
    }

    /** One block on the Source gains outside a glide: the targets are heard as they are. */
    void follow (const float* targets) noexcept
    {
        std::copy (targets, targets + numGains, heard);
    }

private:
    void begin (float fractionOfTheWayPerBlock) noexcept
    {
        std::copy (heard, heard + numGains, from);
        fraction = 0.0f;
        fractionPerBlock = fractionOfTheWayPerBlock;
    }

    float heard[numGains] {};           // outside a glide on the pans, as of the last Source block
    float from[numGains] {};
    float lastSourceGains[numGains] {};
    bool targetsFromSource = false;
    float fraction = 1.0f;              // of the way from `from` to the targets; 1 outside a glide
    float fractionPerBlock = 1.0f;
};
