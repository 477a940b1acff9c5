#pragma once

#include "engine/AudioBlock.h"

#include <cstdint>

/** The engine's input gate: once per 32-frame block it measures the input level,
    opens and closes with a 3 dB hysteresis around the threshold, holds for a
    while after closing and returns a gain between 0 and 1 that rises linearly
    during the attack and falls along the chosen curve during the release.

    Every operation belongs to the audio thread (the engine applies setting
    changes there at the start of a block) or runs while the audio thread is
    stopped. Nothing allocates.
*/
class ReverbGate
{
public:
    /** Release curves selected by the "Shape" setting. */
    enum Shape : int32_t
    {
        shapePower = 0,
        shapeLogistic = 1
    };

    /** 44100 Hz, attack 2 ms, release 0.5 s, hold 0.3 s, power curve with slope 0.5. */
    ReverbGate() noexcept;

    /** Adopts a sample rate (Hz). A new rate re-derives the attack and release steps
        and the hold length from the times last set, so the times in seconds hold at
        every rate. */
    void setSampleRate (float newSampleRate) noexcept;

    /** Sets the attack time in seconds: the envelope rises by 32 / (time x rate) per block. */
    void setAttackTime (float seconds) noexcept;

    /** Sets the release time in seconds; a time of 0 drops the envelope in one block. */
    void setReleaseTime (float seconds) noexcept;

    /** Sets the hold after closing to (seconds + the attack time now in force) x rate samples. */
    void setHoldTime (float seconds) noexcept;

    /** Stores the threshold in dB on the detector's scale; takes effect at updateThresholds. */
    void setThreshold (float thresholdDb) noexcept   { threshold = thresholdDb; }

    /** Stores the release shape (0 power, 1 logistic, other linear); takes effect at updateReleaseCurve. */
    void setShape (int32_t newShape) noexcept        { shape = newShape; }

    /** Stores the normalised slope 0..1; takes effect at updateReleaseCurve. */
    void setSlope (float newSlope) noexcept          { slope = newSlope; }

    /** Derives the open and close levels from the threshold and the hysteresis. */
    void updateThresholds() noexcept;

    /** Derives the curve constants of the release shape from the shape and the slope. */
    void updateReleaseCurve() noexcept;

    /** Closes the gate and clears the envelope and the hold counter. */
    void reset() noexcept;

    /** Runs the detector on the two input blocks, advances the envelope by one block,
        writes the block's gain (0..1) to gainOut and returns the detector level. */
    float computeGain (const AudioBlock* inputs, float& gainOut) noexcept;

    bool isOpen() const noexcept                     { return open != 0; }
    float getEnvelope() const noexcept               { return envelope; }
    int32_t getHoldLengthSamples() const noexcept    { return holdLength; }
    float getAttackStep() const noexcept             { return attackStep; }
    float getReleaseStep() const noexcept            { return releaseStep; }
    float getOpenLevel() const noexcept              { return openLevel; }
    float getCloseLevel() const noexcept             { return closeLevel; }

private:
    float stepPerBlock (float seconds) const noexcept;
    void setHoldLength() noexcept;

    float sampleRate = 44100.0f;
    int32_t open = 0;
    int32_t holdCounter = 0;
    int32_t holdLength = 0;
    float envelope = 0.0f;
    float closeLevel = 0.0f;
    float openLevel = 0.0f;
    float attackStep = 0.0f;
    float releaseStep = 0.0f;
    int32_t shape = shapePower;
    float slope = 0.5f;
    float curveParameter = 1.0f;     // exponent (power curve) or steepness (logistic curve)
    float logisticOffset = 0.0f;
    float logisticScale = 1.0f;
    float attackTime = 0.002f;
    float releaseTime = 0.5f;
    float holdTimeWithAttack = 0.302f;  // the hold in seconds, including the attack in force when it was set
    float threshold = -60.0f;        // until the first threshold write: the lowest the row allows
    float hysteresis = 3.0f;
};
