#pragma once

#include <cstdint>

struct NoiseGenerator;

/** A block-rate oscillator: a 32-bit phase accumulator read as a signed value
    (p = phase / 2^31 in [-1, 1)), advanced once per next() call, i.e. once per
    32-frame block, with six waveforms and an optional tempo-synced rate.

    The members are the owner's to set (rate, note, tempo, synced, type), followed by
    updateIncrement. All operations belong to the audio thread, or to whichever thread
    owns the oscillator while audio does not run. Nothing allocates.
*/
class Lfo
{
public:
    enum Waveform : int32_t
    {
        triangle = 0,
        square = 1,
        saw = 2,
        sine = 3,
        randomHold = 4,     // a new noise value at every half cycle
        skewedTriangle = 5
    };

    /** Phase steps per cycle: 2^32 - 2^16. The LFO runs at 0.99998474 times the set
        rate, and the start phase 0 maps to 0x80008000. */
    static constexpr double phaseCycle = 4294901760.0;

    float blockRate = 44100.0f / 32.0f;     // Hz at which next() is called
    float blockPeriod = 32.0f / 44100.0f;   // seconds per next() call
    int32_t type = triangle;
    float rate = 1.0f;                      // Hz, free-running
    float note = 1.0f;                      // synced period in whole notes of four beats
    float tempo = 120.0f;                   // BPM
    bool synced = false;
    int32_t increment = 0;                  // phase step per call
    int32_t skewPoint = 0;                  // phase at which the skewed triangle peaks
    float startPhase = 0.0f;                // 0..1, as last given to ModulatedAllpass::reset
    float heldValue = 0.0f;                 // current value of the random waveform
    NoiseGenerator* noise = nullptr;        // the owner's generator, drawn by the random waveform (0 without one)
    float upSlope = 2.0f, upOffset = 1.0f, downSlope = -2.0f, downOffset = 1.0f;  // skew 0.5
    uint32_t phase = 0x80008000u;           // read as a signed 32-bit value; wraps freely

    /** Defaults (triangle, 1 Hz at 44100 Hz), then one step. */
    Lfo() noexcept;

    /** Adopts the host sample rate: blockRate = rate / 32, blockPeriod = 32 / rate;
        then updateIncrement. */
    void setSampleRate (float sampleRate) noexcept;

    /** increment = 2^32-2^16 x blockPeriod x f, f = rate, or tempo / (240 note) when synced. */
    void updateIncrement() noexcept;

    /** Sets waveform, free-running rate (Hz) and skew 0..1 (where the skewed triangle peaks). */
    void setup (int32_t waveform, float rateHz, float skew) noexcept;

    /** Sets the phase from a start phase 0..1 (0 is the triangle's top). */
    void setPhase (float normalisedPhase) noexcept;

    /** The phase as a signed value. */
    int32_t getSignedPhase() const noexcept     { return (int32_t) phase; }

    /** Returns the value for the present phase (-1..1), then advances the phase. */
    float next() noexcept;
};
