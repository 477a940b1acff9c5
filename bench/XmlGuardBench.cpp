#include "kelvjuce/XmlGuard.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <string>

namespace
{

// The guard for outside XML over the shapes of text that cost its check and JUCE's reader
// the most, at 0.1, 1 and 10 MB. Bytes per second must not fall as a text grows: a text is
// refused or read in time in proportion to its size, whatever its shape.

/** A shape of text, made about the given size. */
struct Shape
{
    const char* name;
    std::function<std::string (size_t)> make;
};

std::string repeatUntil (size_t numBytes, const std::string& head, const std::string& tail,
                         const std::function<std::string (size_t)>& piece)
{
    std::string text = head;

    for (size_t i = 0; text.size() + tail.size() < numBytes; ++i)
        text += piece (i);

    return text + tail;
}

const Shape shapes[] = {
    // One element with attribute after attribute, every name new.
    { "ManyAttributes", [] (size_t n) {
        return repeatUntil (n, "<preset", "/>", [] (size_t i) { return " a" + std::to_string (i) + "=\"1\""; });
    } },
    // A preferences file of value after value: few names, ever more elements.
    { "ManyElements", [] (size_t n) {
        return repeatUntil (n, "<PROPERTIES>", "</PROPERTIES>",
                            [] (size_t i) { return "<VALUE name=\"k" + std::to_string (i) + "\" val=\"1\"/>"; });
    } },
    // Every element with an attribute name of its own.
    { "ManyDistinctNames", [] (size_t n) {
        return repeatUntil (n, "<bank>", "</bank>",
                            [] (size_t i) { return "<p n" + std::to_string (i) + "=\"1\"/>"; });
    } },
    // Subtrees as deep as the guard lets through, one after another.
    { "DeepNesting", [] (size_t n) {
        const auto depth = kelvjuce::xml::OutsideTextLimits().maxDepth - 1;
        std::string subtree;

        for (int i = 0; i < depth; ++i)
            subtree += "<e>";

        for (int i = 0; i < depth; ++i)
            subtree += "</e>";

        return repeatUntil (n, "<a>", "</a>", [&] (size_t) { return subtree; });
    } },
    // The most a text may hold and still be read: every element at the attribute limit,
    // nested as deep as allowed, as many elements as fill the size (up to the limit), the
    // values as short as that allows. Each attribute costs JUCE's reader more than its bytes.
    { "LargestAccepted", [] (size_t n) {
        const kelvjuce::xml::OutsideTextLimits limits;
        const auto numAttributes = (size_t) limits.maxAttributesPerElement;
        const auto depth = (size_t) limits.maxDepth;
        const auto elementsPerChain = depth - 1;
        const auto bytesPerAttribute = std::string (" a00=\"\"").size();

        // chains of elements below the root, each as deep as allowed
        const auto mostChains = (size_t) (limits.maxElements - 1) / elementsPerChain;
        const auto chainBytes = elementsPerChain * numAttributes * (bytesPerAttribute + 1);
        const auto numChains = juce::jlimit ((size_t) 1, mostChains, n / chainBytes);
        const auto valueBytes = juce::jmax ((size_t) 1, n / ((numChains * elementsPerChain + 1) * numAttributes) - bytesPerAttribute);

        const std::string value (valueBytes, 'v');
        std::string element = "<e";

        for (size_t i = 0; i < numAttributes; ++i)
            element += " a" + std::to_string (i) + "=\"" + value + "\"";

        const auto open = element + ">", empty = element + "/>";
        std::string text = open;

        for (size_t chain = 0; chain < numChains; ++chain)
        {
            for (size_t level = 2; level < depth; ++level)
                text += open;

            text += empty;

            for (size_t level = 2; level < depth; ++level)
                text += "</e>";
        }

        return text + "</e>";
    } },
    // One attribute value all character references: JUCE's reader copies the value read so
    // far at each one, so the guard refuses it.
    { "AttributeReferences", [] (size_t n) {
        return repeatUntil (n, "<preset name=\"", "\"/>", [] (size_t) { return std::string ("&#65;"); });
    } },
    // The most references the guard lets through, in values as long as they must be to hold
    // them: text before, then the references, as many values as fill the size.
    { "ReferencesUpToTheLimit", [] (size_t n) {
        const auto mostCopyBytes = (double) kelvjuce::xml::OutsideTextLimits().maxReferenceCopyBytes;
        const std::string head ("<bank>"), tail ("</bank>"), open ("<p v=\""), close ("\"/>");
        const auto numValues = juce::jmax ((size_t) 1, n / 65536);
        const auto valueBytes = (n - head.size() - tail.size()) / numValues - open.size() - close.size();
        const auto numReferences = juce::jmin (valueBytes / 5, (size_t) (0.95 * mostCopyBytes / (double) (numValues * valueBytes)));

        std::string value (valueBytes - 5 * numReferences, 'v');

        for (size_t i = 0; i < numReferences; ++i)
            value += "&#65;";

        std::string text = head;

        for (size_t i = 0; i < numValues; ++i)
            text += open + value + close;

        return text + tail;
    } },
    // Text content all character references, which JUCE's reader gathers in a growing stream.
    { "TextReferences", [] (size_t n) {
        return repeatUntil (n, "<preset>", "</preset>", [] (size_t) { return std::string ("&#65;"); });
    } },
    // One text of the whole size.
    { "OneText", [] (size_t n) {
        return "<preset>" + std::string (n, 't') + "</preset>";
    } },
    // Names of a kilobyte each, tags and attributes alike.
    { "LongNames", [] (size_t n) {
        const std::string name (1000, 'n');
        return repeatUntil (n, "<a>", "</a>",
                            [&] (size_t i) { return "<" + name + " " + name + std::to_string (i % 10) + "=\"1\"/>"; });
    } },
};

constexpr size_t sizes[] = { 100 * 1000, 1000 * 1000, 10 * 1000 * 1000 };

// The check alone, and what every reader of outside XML calls: the check, then JUCE's reader
// for a text the check accepts.
void runCheck (benchmark::State& state, const std::string& text)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (kelvjuce::xml::checkOutsideText (text.data(), text.size()).wasOk());
}

void runParse (benchmark::State& state, const std::string& text)
{
    for (auto _ : state)
    {
        auto element = kelvjuce::xml::parseOutsideText (text.data(), text.size());
        benchmark::DoNotOptimize (element.get());
    }
}

const int registered = []
{
    using Run = void (*) (benchmark::State&, const std::string&);
    const std::pair<const char*, Run> runs[] = { { "Check", runCheck }, { "Parse", runParse } };

    for (const auto& [runName, run] : runs)
    {
        for (const auto& shape : shapes)
        {
            for (const auto numBytes : sizes)
            {
                const auto name = std::string ("BM_XmlGuard") + runName + "/" + shape.name + "/"
                                + std::to_string (numBytes / 1000) + "kB";
                const auto* make = &shape.make;
                benchmark::RegisterBenchmark (name.c_str(), [make, numBytes, run = run] (benchmark::State& state)
                {
                    const auto text = (*make) (numBytes);
                    run (state, text);
                    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) text.size());
                    state.counters["accepted"] = kelvjuce::xml::checkOutsideText (text.data(), text.size()).wasOk() ? 1 : 0;
                })->Unit (benchmark::kMillisecond);
            }
        }
    }

    return 0;
}();

} // namespace

