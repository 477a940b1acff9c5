#include "engine/algorithms/SpacesReverb.h"

#include "engine/BlockOps.h"
#include "engine/EngineStatics.h"
#include "engine/FirstOrderFilter.h"
#include "engine/Polynomial.h"
#include "engine/algorithms/SpacesPatterns.h"

#include <algorithm>
#include <cmath>
#include <complex>

// Initial values as the fields keep them: "Early Balance" and "Rev Diffuse" keep
// n, "Hi Soften" its corner in Hz, the integer rows their truncated value. The
// predelay rows live in `predelayTime`; "Reverb Level" (a glide) is taken by its
// own code.
constexpr std::array<AlgorithmRow, SpacesReverb::numParameterRows> SpacesReverb::rows = rowsByIndex<SpacesReverb::ParameterIndex> ({
    { timeIndex,            { { taperLogarithmic,         0.01f,   20.0f,    0, "Time",             "Sec" },   1.0f,     RowStore::userValue,          decayUpdate } },
    { revDelayIndex,        { { taperLinear,              0.0f,    0.2f,     0, "Rev Delay",        "Sec" },   0.0f,     RowStore::userValue,          updatePredelayBit } },
    { predelayIndex,        { { taperLinear,              0.0f,    0.1f,     0, "Predelay",         "Sec" },   0.0f,     RowStore::own,                0 } },
    { earlyLevelIndex,      { { taperDecibelsWithOff,     -48.0f,  0.0f,     0, "Early Level",      "dB" },    0.0f,     RowStore::userValue,          0 } },
    { reverbLevelIndex,     { { taperDecibelsWithOff,     -48.0f,  0.0f,     0, "Reverb Level",     "dB" },    0.0f,     RowStore::own,                0 } },
    { earlyTypeIndex,       { { taperInteger,             0.0f,    34.0f,    0, "Early Type",       nullptr }, 0.0f,     RowStore::truncatedUserValue, earlyTapsUpdate } },
    { earlyColorIndex,      { { taperLinear,              -40.0f,  40.0f,    0, "Early Color",      nullptr }, 0.0f,     RowStore::userValue,          earlyFilterUpdate } },
    { earlySizeIndex,       { { taperInteger,             0.0f,    2.0f,     0, "Early Size",       nullptr }, 1.0f,     RowStore::truncatedUserValue, earlyTapsUpdate } },
    { earlyLoCutIndex,      { { taperLogarithmic,         10.0f,   400.0f,   0, "Early Lo Cut",     "Hz" },    40.0f,    RowStore::userValue,          earlyFilterUpdate } },
    { earlyBalanceIndex,    { { taperLinear,              -100.0f, 100.0f,   0, "Early Balance",    nullptr }, 0.5f,     RowStore::normalised,         0 } },
    { revDiffuseIndex,      { { taperLinear,              -50.0f,  50.0f,    0, "Rev Diffuse",      nullptr }, 0.5f,     RowStore::normalised,         diffusionUpdate } },
    { loCutIndex,           { { taperLogarithmic,         20.0f,   200.0f,   0, "Lo Cut",           "Hz" },    40.0f,    RowStore::userValue,          inputFilterUpdate } },
    { loDumpIndex,          { { taperLinear,              -18.0f,  0.0f,     0, "Lo Dump",          "dB" },    0.0f,     RowStore::userValue,          inputFilterUpdate } },
    { hiCutIndex,           { { taperLogarithmic,         200.0f,  20000.0f, 0, "Hi Cut",           "Hz" },    10000.0f, RowStore::userValue,          inputFilterUpdate } },
    { hiSoftenIndex,        { { taperLinear,              -50.0f,  50.0f,    0, "Hi Soften",        nullptr }, 10000.0f, RowStore::hiSoftenCorner,     decayUpdate } },
    { loDecayIndex,         { { taperMultiplierAroundOne, 0.05f,   2.5f,     0, "Lo Decay",         "x" },     1.0f,     RowStore::userValue,          decayUpdate } },
    { loXOverIndex,         { { taperLogarithmic,         20.0f,   20000.0f, 0, "Lo XOver",         "Hz" },    200.0f,   RowStore::userValue,          decayUpdate } },
    { loMidDecayIndex,      { { taperMultiplierAroundOne, 0.05f,   2.5f,     0, "Lo Mid Decay",     "x" },     1.0f,     RowStore::userValue,          decayUpdate } },
    { midXOverIndex,        { { taperLogarithmic,         20.0f,   20000.0f, 0, "Mid XOver",        "Hz" },    1000.0f,  RowStore::userValue,          decayUpdate } },
    { hiMidDecayIndex,      { { taperMultiplierAroundOne, 0.05f,   2.5f,     0, "Hi Mid Decay",     "x" },     1.0f,     RowStore::userValue,          decayUpdate } },
    { hiXOverIndex,         { { taperLogarithmic,         20.0f,   20000.0f, 0, "Hi XOver",         "Hz" },    4000.0f,  RowStore::userValue,          decayUpdate } },
    { hiDecayIndex,         { { taperMultiplierAroundOne, 0.05f,   2.5f,     0, "Hi Decay",         "x" },     1.0f,     RowStore::userValue,          decayUpdate } },
    { revModTypeIndex,      { { taperInteger,             0.0f,    5.0f,     0, "RevMod Type",      nullptr }, 0.0f,     RowStore::userValue,          0 } },
    { revModRateIndex,      { { taperLinear,              -100.0f, 100.0f,   0, "RevMod Rate",      nullptr }, 0.0f,     RowStore::userValue,          0 } },
    { revModWidthIndex,     { { taperLinear,              0.0f,    200.0f,   0, "RevMod Width",     nullptr }, 0.0f,     RowStore::userValue,          0 } },
    { spcModTypeIndex,      { { taperInteger,             0.0f,    5.0f,     0, "SpcMod Type",      nullptr }, 0.0f,     RowStore::userValue,          0 } },
    { spcModRateIndex,      { { taperLinear,              -100.0f, 100.0f,   0, "SpcMod Rate",      nullptr }, 0.0f,     RowStore::userValue,          0 } },
    { spcModWidthIndex,     { { taperLinear,              0.0f,    200.0f,   0, "SpcMod Width",     nullptr }, 0.0f,     RowStore::userValue,          0 } },
    { predelaySyncIndex,    { { taperInteger,             0.0f,    1.0f,     0, "Predelay Sync",    nullptr }, 0.0f,     RowStore::own,                0 } },
    { predelayBpmIndex,     { { taperInteger,             0.0f,    8.0f,     0, "Predelay BPM",     nullptr }, 6.0f,     RowStore::own,                0 } },
    { reverbAlgorithmIndex, { { taperInteger,             0.0f,    3.0f,     0, "Reverb Algorithm", nullptr }, 0.0f,     RowStore::truncatedUserValue, lengthsUpdate } },
});

constexpr std::array<ParameterDescriptor, SpacesReverb::numParameterRows> SpacesReverb::parameterTable = descriptorsOf (rows);

namespace
{
    /** Lengths are given at this rate and scaled by the internal rate. */
    constexpr float referenceRateHz = 44100.0f;

    /** The internal rate stays below this (the engine halves the host rate from
        88200 Hz), so capacities sized for it hold every reachable delay. */
    constexpr float highestInternalRateHz = 88200.0f;

    constexpr float radiansPerHertz = 6.283f;

    /** Headroom of the reverb part: the loops sum seven outputs per side. */
    constexpr float reverbOutputScale = 0.2f;

    /** Early tap gains carry this factor on top of the pattern's level. */
    constexpr float earlyTapScale = 0.7f;

    /** The band gains are the gains of one pass of a nominal 1600-sample loop at
        44100 Hz. Taken at that rate whatever the internal rate: the loop lengths
        follow the rate, so the decay time stays the one that is set. */
    constexpr double nominalLoopSamples = 1600.0;

    /** Lowest band gain per pass (-120 dB). Shorter band times decay as fast as
        makes no difference, and the shelf's polynomials stay well conditioned. */
    constexpr double minimumBandGain = 1.0e-6;

    /** Band times are capped here. */
    constexpr float maximumBandSeconds = 20.0f;

    /** Crossovers are kept at least this ratio apart. */
    constexpr double crossoverSpacing = 1.01;

    /** Frequencies at which the decay filter's peak gain is checked. */
    constexpr int32_t peakSearchPoints = 200;

    /** The decay filter's peak is held this fraction below the largest band gain,
        clear of what rounding the coefficients can add. */
    constexpr double peakMargin = 1.0e-6;

    constexpr auto outerNegative = LoopNetwork::OuterRightSign::negative;
    constexpr auto outerPositive = LoopNetwork::OuterRightSign::positive;

    /** Capacity of the diffusers and loop lines (every stored length fits at the
        highest internal rate). */
    constexpr int32_t networkLineCapacity = 16384;

    /** Tap position in samples of a stored pattern position at a time scale. */
    int32_t tapPositionSamples (int32_t storedPosition, float timeScale, float sampleRate) noexcept
    {
        return truncateToInt (sampleRate * timeScale * (float) (storedPosition - kSpacesTapPositionOffset)
                              / referenceRateHz);
    }

    /** Capacity of the predelay line: the farthest tap of any pattern at its large
        size, beyond the longest predelay, at the highest internal rate. */
    int32_t predelayLineCapacity() noexcept
    {
        int32_t farthestTap = 0;

        for (const auto& pattern : spacesPatterns)
        {
            const float scale = std::max (1.0f, pattern.largeTimeFactor);

            for (int32_t i = 0; i < pattern.numLeftTaps; ++i)
                farthestTap = std::max (farthestTap, tapPositionSamples (pattern.leftTaps[i].position, scale, highestInternalRateHz));

            for (int32_t i = 0; i < pattern.numRightTaps; ++i)
                farthestTap = std::max (farthestTap, tapPositionSamples (pattern.rightTaps[i].position, scale, highestInternalRateHz));
        }

        return predelayLimitShort + farthestTap + 2 * kBlockSize;
    }

    /** The peak gains of the first section and of the cascade: over DC and a
        logarithmic grid from 1 Hz to Nyquist, the cascade's then refined between
        the neighbours of its highest grid point. Without resonant poles the
        response is smooth on that scale and has one peak between two points. */
    void measurePeaks (const DcSection& first, const DcSection& second, double rate,
                       double& firstPeak, double& cascadePeak) noexcept
    {
        auto gridHz = [rate] (int32_t i)
        {
            return i <= 0 ? 0.0 : std::pow (0.5 * rate, (double) (i - 1) / (peakSearchPoints - 1));
        };

        auto cascadeGain = [&] (double hz) { return std::abs (first.response (hz, rate) * second.response (hz, rate)); };

        firstPeak = cascadePeak = 0.0;
        int32_t highest = 0;

        for (int32_t i = 0; i <= peakSearchPoints; ++i)
        {
            const double hz = gridHz (i);
            firstPeak = std::max (firstPeak, std::abs (first.response (hz, rate)));
            const double gain = cascadeGain (hz);

            if (gain > cascadePeak)
            {
                cascadePeak = gain;
                highest = i;
            }
        }

        // Golden-section search between the neighbours, on a square-root frequency
        // axis so that it reaches down to DC.
        double lo = std::sqrt (gridHz (highest - 1)), hi = std::sqrt (gridHz (std::min (highest + 1, peakSearchPoints)));
        constexpr double ratio = 0.6180339887498949;

        for (int32_t step = 0; step < 40; ++step)
        {
            const double m1 = hi - ratio * (hi - lo), m2 = lo + ratio * (hi - lo);
            const double g1 = cascadeGain (m1 * m1), g2 = cascadeGain (m2 * m2);
            cascadePeak = std::max (cascadePeak, std::max (g1, g2));

            if (g1 < g2)    lo = m1;
            else            hi = m2;
        }
    }
}

const LoopNetwork::Layout SpacesReverb::loopLayouts[2][numLoopSets] =
{
    {   // Spaces Small
        { { 859, 689, 1225 }, { 859, 689, 1226 }, 0.28f,
          { 539, 555, 626, 679, 737, 789, 812 }, { 409, 427, 469, 528, 573, 673, 608 },
          { 535, 553, 624, 680, 741, 793, 806 }, { 413, 429, 471, 527, 569, 669, 614 },
          outerNegative },
        { { 661, 529, 942 }, { 661, 529, 942 }, 0.08f,
          { 415, 463, 569, 679, 811, 947, 974 }, { 315, 356, 326, 528, 630, 808, 730 },
          { 446, 461, 567, 680, 815, 952, 967 }, { 344, 358, 428, 527, 626, 803, 737 },
          outerNegative },
        { { 503, 402, 717 }, { 503, 402, 717 }, 0.276f,
          { 646.0f, 662.94116f, 745.88232f, 812.35291f, 882.94116f, 948.23529f, 965.88232f },
          { 489.0f, 512.35291f, 564.70587f, 632.94116f, 685.29413f, 802.94116f, 734.11761f },
          { 645.29413f, 663.52942f, 745.29407f, 812.35291f, 883.52936f, 947.05878f, 967.05878f },
          { 488.82352f, 511.76468f, 565.29413f, 632.94116f, 867.64703f, 752.94116f, 601.17645f },
          outerPositive },
        { { 661, 529, 942 }, { 661, 529, 942 }, 0.08f,
          { 539, 555, 626, 679, 737, 789, 812 }, { 409, 427, 469, 528, 573, 673, 608 },
          { 535, 553, 624, 680, 741, 793, 806 }, { 413, 429, 471, 527, 569, 669, 614 },
          outerNegative },
    },
    {   // Spaces Large
        { { 856, 683, 1218 }, { 856, 683, 1218 }, 0.276f,
          { 1098, 1127, 1268, 1381, 1501, 1612, 1642 }, { 831, 871, 960, 1076, 1165, 1365, 1248 },
          { 1097, 1128, 1267, 1381, 1502, 1610, 1644 }, { 831, 870, 961, 1076, 1475, 1280, 1022 },
          outerPositive },
        { { 856, 683, 1218 }, { 856, 683, 1218 }, 0.276f,
          { 914.99994f, 1024.5454f, 1152.7273f, 1381.0f, 1651.1f, 1773.2001f, 1970.4f },
          { 692.5f, 725.83331f, 872.72723f, 1076.0f, 1281.5f, 1638.0001f, 1497.6001f },
          { 914.16663f, 939.99994f, 1151.8181f, 1381.0f, 1652.2001f, 1932.0001f, 1972.8f },
          { 692.5f, 790.90906f, 873.63635f, 1076.0f, 1622.5f, 1408.0f, 1226.4f },
          outerPositive },
        { { 1027.2001f, 819.60004f, 1461.6001f }, { 1027.2001f, 819.60004f, 1461.6001f }, 0.276f,
          { 1866.6001f, 1915.9f, 2155.6001f, 2347.7f, 2551.7f, 2740.4001f, 2791.4001f },
          { 1412.7001f, 1480.7001f, 1632.0f, 1829.2001f, 1980.5f, 2320.5f, 2121.6001f },
          { 1864.9f, 1917.6001f, 2153.9001f, 2347.7f, 2553.4001f, 2737.0f, 2794.8f },
          { 1412.7001f, 1479.0f, 1633.7001f, 1829.2001f, 2507.5f, 2176.0f, 1737.4f },
          outerPositive },
        { { 1113, 888, 1583 }, { 1113, 888, 1583 }, 0.08f,
          { 1098, 1127, 1268, 1381, 1501, 1612, 1642 }, { 831, 871, 960, 1076, 1165, 1365, 1248 },
          { 1097, 1128, 1267, 1381, 1502, 1610, 1644 }, { 831, 870, 961, 1076, 1475, 1280, 1022 },
          outerPositive },
    },
};

//==============================================================================
SpacesReverb::SpacesReverb (int32_t sizeToUse) noexcept
    : size (sizeToUse != 0 ? 1 : 0),
      predelayLine (predelayLineCapacity()),
      network (networkLineCapacity, networkLineCapacity)
{
    storeInitialRows (values);
    updateEarlyBalance();
    updateDiffusion();
    prepare (referenceRateHz, 2, 2);
    reset();
}

SpacesReverb::~SpacesReverb() = default;

void SpacesReverb::applyParameter (int32_t index, float userValue, float normalised) noexcept
{
    if (! storeRow (index, userValue, normalised) && index == reverbLevelIndex)
        reverbLevel.setTarget (decibelsToGain (userValue));

    if (index == earlyLevelIndex || index == earlyBalanceIndex)
        updateEarlyBalance();
}

//==============================================================================
void SpacesReverb::prepare (float newSampleRate, int32_t newNumInputs, int32_t newNumOutputs) noexcept
{
    if (isNewSampleRate (sampleRate, newSampleRate))
    {
        sampleRate = newSampleRate;

        for (auto& f : earlyColour)
            f.sampleRate = sampleRate;

        inputFilter.sampleRate = sampleRate;

        // Anything requested before is covered by the full recomputation.
        pending.take();
        runUpdateSteps (allUpdates);
        network.setFixedModulation();
    }

    numInputs = std::clamp (newNumInputs, (int32_t) 0, (int32_t) 2);
    numOutputs = std::clamp (newNumOutputs, (int32_t) 0, (int32_t) 2);
}

void SpacesReverb::reset() noexcept
{
    predelayLine.clear();
    network.reset();

    for (auto& f : earlyColour)
        f.resetState();

    decayFilters.resetState();

    inputFilter.resetState();
}

// (new early taps redesign the early filter too: its corner comes with the early type)
constexpr UpdateStep<SpacesReverb> SpacesReverb::updateSteps[7] =
{
    { lengthsUpdate,                        &SpacesReverb::updateDelayLengths },
    { updatePredelayBit,                    &SpacesReverb::updatePredelay },
    { earlyTapsUpdate,                      &SpacesReverb::buildEarlyTaps },
    { earlyTapsUpdate | earlyFilterUpdate,  &SpacesReverb::updateEarlyFilter },
    { inputFilterUpdate,                    &SpacesReverb::updateInputFilter },
    { diffusionUpdate,                      &SpacesReverb::updateDiffusion },
    { decayUpdate,                          &SpacesReverb::updateDecayFilters },
};

//==============================================================================
void SpacesReverb::updatePredelay() noexcept
{
    predelaySamples = predelayTime.getSamples (sampleRate, predelayLimitShort);

    auto offset = truncateToInt (value (revDelayIndex) * sampleRate) + predelaySamples;

    while (offset > predelayLimitShort)
        offset /= 2;

    reverbOffsetSamples = std::max (offset, predelayMinimumSamples);
}

void SpacesReverb::updateEarlyBalance() noexcept
{
    const auto level = decibelsToGain (value (earlyLevelIndex));
    float left = 0.0f, right = 0.0f;
    balanceGains (value (earlyBalanceIndex), left, right);

    earlyGain[0].setTarget (level * left);
    earlyGain[1].setTarget (level * right);
}

void SpacesReverb::buildEarlyTaps() noexcept
{
    const auto& pattern = spacesPatterns[std::clamp (intValue (earlyTypeIndex), (int32_t) 0, kNumSpacesPatterns - 1)];
    const auto earlySize = intValue (earlySizeIndex);
    const float timeScale = earlySize <= 0 ? pattern.smallTimeFactor
                          : earlySize == 1 ? 1.0f
                                           : pattern.largeTimeFactor;

    const SpacesTap* const stored[2] = { pattern.leftTaps, pattern.rightTaps };
    const int32_t counts[2] = { pattern.numLeftTaps, pattern.numRightTaps };
    const float levelsDb[2] = { pattern.leftLevelDb, pattern.rightLevelDb };

    for (int32_t side = 0; side < 2; ++side)
    {
        auto& taps = earlyTaps[side];
        const float levelGain = earlyTapScale * decibelsToGain (levelsDb[side]);
        taps.count = std::clamp (counts[side], (int32_t) 0, maxTapsPerSide);

        for (int32_t i = 0; i < taps.count; ++i)
        {
            taps.positions[i] = std::max (0, tapPositionSamples (stored[side][i].position, timeScale, sampleRate));
            taps.gains[i] = stored[side][i].gain * levelGain;
        }
    }
}

void SpacesReverb::updateEarlyFilter() noexcept
{
    const auto& pattern = spacesPatterns[std::clamp (intValue (earlyTypeIndex), (int32_t) 0, kNumSpacesPatterns - 1)];
    const float w = radiansPerHertz * pattern.colourHz * std::pow (3.0f, value (earlyColorIndex) / 40.0f);
    const float wLoCut = radiansPerHertz * value (earlyLoCutIndex);

    // Low-pass w / (s + w) times high-pass s / (s + wLoCut).
    earlyColour[0].designFromFirstOrderPair (0.0f, w, 1.0f, w, 1.0f, 0.0f, 1.0f, wLoCut);
    earlyColour[1].copyCoefficients (earlyColour[0]);
}

void SpacesReverb::updateInputFilter() noexcept
{
    designLoopNetworkInputFilter (inputFilter, value (loCutIndex), value (loDumpIndex), value (hiCutIndex));
}

void SpacesReverb::updateDiffusion() noexcept
{
    network.setDiffusion (value (revDiffuseIndex));
}

void SpacesReverb::updateDelayLengths() noexcept
{
    const auto set = std::clamp (intValue (reverbAlgorithmIndex), (int32_t) 0, numLoopSets - 1);
    network.setLayout (loopLayouts[size][set], 1.0f, 1.0f, sampleRate);
}

void SpacesReverb::updateDecayFilters() noexcept
{
    // Crossovers in rad/s, kept at least 1 % apart.
    const double a = (double) (radiansPerHertz * value (loXOverIndex));
    double b = (double) (radiansPerHertz * value (midXOverIndex));
    double c = (double) (radiansPerHertz * value (hiXOverIndex));

    if (b < crossoverSpacing * a)   b = crossoverSpacing * a;
    if (c < crossoverSpacing * b)   c = crossoverSpacing * b;

    // Band gains of one nominal loop pass.
    const float sizeScale = size == 0 ? 1.0f : 0.6f;
    const int32_t bandRows[4] = { loDecayIndex, loMidDecayIndex, hiMidDecayIndex, hiDecayIndex };
    double g[4];

    for (int32_t i = 0; i < 4; ++i)
    {
        const float bandSeconds = std::min (value (timeIndex) * sizeScale * value (bandRows[i]), maximumBandSeconds);
        g[i] = std::max (std::pow (0.001, nominalLoopSamples / ((double) bandSeconds * (double) referenceRateHz)), minimumBandGain);
    }

    // The band-decay shelf N / D: g1 at DC, g4 at high frequencies, over (s + a)(s + b)(s + c).
    Polynomial shelfNumerator, shelfDenominator;
    shelfNumerator.count = shelfDenominator.count = 4;

    shelfNumerator.coefficients[0] = g[0] * a * b * c;
    shelfNumerator.coefficients[1] = g[0] * a * b + g[1] * b * c + g[2] * a * c;
    shelfNumerator.coefficients[2] = g[1] * b + g[2] * c + g[3] * a;
    shelfNumerator.coefficients[3] = g[3];

    shelfDenominator.coefficients[0] = a * b * c;
    shelfDenominator.coefficients[1] = a * b + (a + b) * c;
    shelfDenominator.coefficients[2] = a + b + c;
    shelfDenominator.coefficients[3] = 1.0;

    // The soften low-pass w / (s + w), kept true at Nyquist.
    const float w = radiansPerHertz * value (hiSoftenIndex);
    float sa = 0.0f, sb = 0.0f, sc = 0.0f, sd = 0.0f;
    matchFirstOrderAtNyquist (sampleRate, 0.0f, w, 1.0f, w, sa, sb, sc, sd);

    Polynomial softenNumerator, softenDenominator;
    softenNumerator.count = softenDenominator.count = 2;
    softenNumerator.coefficients[0] = (double) sb;
    softenNumerator.coefficients[1] = (double) sa;
    softenDenominator.coefficients[0] = (double) sd;
    softenDenominator.coefficients[1] = (double) sc;

    shelfNumerator.trimOrder();
    shelfDenominator.trimOrder();
    softenNumerator.trimOrder();
    softenDenominator.trimOrder();

    AnalogSection sections[2];
    splitIntoSections (sections[0], sections[1], shelfNumerator, softenNumerator, shelfDenominator, softenDenominator);

    DcSection& first = decayDesign[0];
    DcSection& second = decayDesign[1];
    first.design (sections[0], (double) sampleRate);
    second.design (sections[1], (double) sampleRate);

    // The loops recirculate through this filter, so what counts is the response of
    // the coefficients as stored. At extreme band settings the shelf overshoots its
    // band gains: scale it so that its peak stays at the largest band gain (below 1),
    // and give the first section a peak of 1 so neither section's signal runs far
    // off scale.
    const double allowedPeak = *std::max_element (g, g + 4) * (1.0 - peakMargin);
    double firstPeak = 0.0, cascadePeak = 0.0;
    measurePeaks (first, second, (double) sampleRate, firstPeak, cascadePeak);

    if (firstPeak > 0.0 && std::isfinite (firstPeak) && std::isfinite (cascadePeak))
    {
        first.scale (1.0 / firstPeak);
        second.scale (firstPeak * std::min (1.0, allowedPeak / cascadePeak));

        // Rounding the scaled coefficients can leave the peak a few parts in 1e7 high.
        for (int32_t attempt = 0; attempt < 4; ++attempt)
        {
            measurePeaks (first, second, (double) sampleRate, firstPeak, cascadePeak);

            if (cascadePeak <= allowedPeak)
                break;

            second.scale (allowedPeak / cascadePeak * (1.0 - peakMargin));
        }
    }

    decayFilters.setCoefficients (first, second);
}


//==============================================================================
void SpacesReverb::process (AudioBlock* outputs, const AudioBlock* inputs, int32_t) noexcept
{
    if (! pending.isEmpty())
        runUpdateSteps (pending.take());

    // Mono input into the predelay line.
    if (numInputs >= 2)
    {
        sumBlocks (mono.data(), inputs[0].data(), inputs[1].data());
        scaleBlock (mono.data(), 0.5f);
    }
    else if (numInputs == 1)
    {
        copyBlock (mono.data(), inputs[0].data());
    }
    else
    {
        clearBlock (mono.data());
    }

    predelayLine.writeBlock (mono.data());

    const int32_t numSides = numOutputs >= 2 ? 2 : numOutputs;
    const int32_t pd = predelaySamples;

    // Early reflections.
    for (int32_t side = 0; side < numSides; ++side)
    {
        float* out = outputs[side].data();
        const auto& taps = earlyTaps[side];
        const float level = earlyGain[side].next();

        predelayLine.writeTaps (out, taps.count, [&taps, pd, level] (int32_t i)
        {
            return MultiTapLine::Tap { pd + taps.positions[i], taps.gains[i] * level };
        });
    }

    // colour both sides together
    if (numSides == 2)
        Biquad::processPair (earlyColour[0], outputs[0].data(), outputs[0].data(),
                             earlyColour[1], outputs[1].data(), outputs[1].data());
    else if (numSides == 1)
        earlyColour[0].processInPlace (outputs[0].data());

    if (numSides == 0)
        return;

    // Reverb input.
    const float v = reverbLevel.next() * reverbOutputScale;
    predelayLine.readBlock (reverbInput.data(), reverbOffsetSamples);
    inputFilter.processInPlace (reverbInput.data());

    // Diffusers and loops; the loops' outputs are tapped, then their decay filters
    // run on the loop blocks for the next block, the loops of both sides together.
    const float* loopOutputs[2 * loopsPerSide];
    float* loopBlocks[2 * loopsPerSide];

    for (int32_t side = 0; side < numSides; ++side)
    {
        network.processSide (side, reverbInput.data());
        const float* const* sideOutputs = network.getLoopOutputs (side);
        AudioBlock* sideBlocks = network.getLoopBlocks (side);
        LoopLanes::addScaledInputs (outputs[side].data(), sideOutputs, loopsPerSide, v);

        for (int32_t i = 0; i < loopsPerSide; ++i)
        {
            loopOutputs[side * loopsPerSide + i] = sideOutputs[i];
            loopBlocks[side * loopsPerSide + i] = sideBlocks[i].data();
        }
    }

    decayFilters.filter (loopOutputs, loopBlocks, numSides * loopsPerSide);
}
