/*
 * Runs the whole processor, with its Core and the shared resources, against temporary folders.
 * Edits enter as host parameters, as MIDI or through the Core; the tests then deliver the pending
 * messages and look at the sound, the notifications and the undo steps. Others carry state blocks
 * between processors, run audio through processBlock, or make memory requests and file writes fail
 * and check the prompts. Taking messages empties the fixture's log, so the order of such calls
 * decides what a check sees.
 */
#include "CoreTestSupport.h"

#include "core/PreferencesManager.h"
#include "core/ProAudioProcessorImpl.h"
#include "core/SharedRes.h"
#include "core/StateBlock.h"
#include "core/UserPrompts.h"
#include "engine/AlignedMemory.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/OutputWatch.h"
#include "tests/support/ProductFolders.h"
#include "tests/support/UniqueTempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <string>
#include <thread>

namespace
{

using Messages = juce::StringArray;

/** A processor (and with it the shared resources) with every folder the product reads in
    a temporary folder, an empty common data folder and every start-up question answered
    at once. */
struct ProcessorFixture : ::testing::Test
{
    // The body runs after all members exist, so the folders are redirected and prompts are
    // answered before the processor starts up. Its last line drops what start-up sent, and each
    // test begins with an empty log.
    ProcessorFixture()
    {
        EXPECT_TRUE (folders.wereCreated());
        processor = std::make_unique<ProAudioProcessorImpl>();
        core().addActionListener (&log);
        takeMessages();
    }

    ~ProcessorFixture() override
    {
        // The listener has to leave while the Core still exists. The processor then goes before
        // the folders and the prompt handler.
        core().removeActionListener (&log);
        processor.reset();
    }

    Core& core()                    { return processor->getCore(); }

    juce::StringArray takeMessages (int milliseconds = 20)
    {
        coretest::deliverMessages (milliseconds);
        auto messages = log.messages;
        log.messages.clear();
        return messages;
    }

    static juce::MidiMessage controller (int number, int value)
    {
        return juce::MidiMessage::controllerEvent (1, number, value);
    }

    // Counts by undoing to the start of the history and redoing as many steps, so the sound ends
    // as it was. It stops at 100, so that result means 100 or more. Messages caused by this, and
    // those still waiting, are dropped: a test must take the ones it needs before calling it.
    int numUndoSteps()
    {
        int steps = 0;

        for (; core().canUndo() && steps < 100; ++steps)
            core().undo();

        for (int i = 0; i < steps; ++i)
            core().redo();

        takeMessages();
        return steps;
    }

    // Members are built from top to bottom and destroyed in reverse, so their order matters: JUCE
    // first, prompts before the handler that writes to it, the temporary folder before the
    // redirection into it, home after the layout it is read from, the processor last.
    juce::ScopedJuceInitialiser_GUI juceInit;
    juce::StringArray prompts;
    UserPrompts::ScopedHandler answerPrompts { [this] (const UserPrompts::Prompt& p) { prompts.add (p.title); return true; } };
    testsupport::TemporaryFolder temporaryFolder { "sorvane-core-home" };
    testsupport::ScopedProductFolders folders { temporaryFolder.getFolder() };
    const juce::File home = folders.getLayout().home, common = folders.getLayout().common;
    coretest::MessageLog log;
    std::unique_ptr<ProAudioProcessorImpl> processor;
};

} // namespace

//==============================================================================
TEST_F (ProcessorFixture, FirstInstanceSetsUpTheSharedResources)
{
    auto* shared = SharedRes::getInstance();
    ASSERT_NE (shared, nullptr);
    EXPECT_TRUE (shared->getStartupError().isEmpty()) << shared->getStartupError();
    // Shows that the redirection took hold; otherwise the tests would write into the real user
    // folder.
    EXPECT_TRUE (shared->getUserDataFolder().isAChildOf (home));
    EXPECT_TRUE (shared->getUserDataFolder().getChildFile ("preferences.xml").existsAsFile());
    EXPECT_EQ (processor->getName(), "SORVANE 2");
    EXPECT_FALSE (processor->hasEditor());
    EXPECT_EQ (core().getNumParameters (slotHall), coretest::getCatalog().createEffect ("TA_HALL")->getNumParameters());
}

TEST_F (ProcessorFixture, HostParameterNames)
{
    // In index order: Dry is parameter 0, Wet is 1 and fader n is n + 1.
    const char* names[] = { "Dry", "Wet", "Fader 1", "Fader 2", "Fader 3", "Fader 4", "Fader 5", "Fader 6" };

    ASSERT_EQ (processor->getParameters().size(), 8);

    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (processor->getHostParameterName (i), names[i]);
        auto* parameter = processor->getParameters()[i];
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getName (100), names[i]);
        // A meta parameter in JUCE is one that can move others. Wet and fader 1 do so on the Hall,
        // where both reach wet_level.
        EXPECT_TRUE (parameter->isMetaParameter());
    }

    EXPECT_TRUE (processor->getHostParameterName (8).isEmpty());
    EXPECT_TRUE (processor->getHostParameterName (-1).isEmpty());
    EXPECT_EQ (processor->getHostParameterValue (8), 0.0f);
}

TEST_F (ProcessorFixture, FadersFollowTheReverbsConnections)
{
    // Hall: fader 2 (parameter 3) is the Hall's "time"
    processor->setParameter (3, 0.75f);
    EXPECT_EQ (core().getParameterNormalValue (slotHall, "time"), 0.75f);
    EXPECT_EQ (processor->getHostParameterValue (3), 0.75f);
    EXPECT_EQ (processor->getHostParameterText (3), core().getParameterText (slotHall, "time", true));
    // The number in the message is the slot, not the host parameter; both happen to be 3 here.
    // Below, parameter 2 moves a master parameter and the message says 0.
    EXPECT_EQ (takeMessages(), (Messages { "pn;3;time" }));

    // Inverse: fader 6 is unconnected, fader 1 is the master wet level
    core().performSetReverbSlot (slotInverse);
    takeMessages();
    const int stepsBefore = numUndoSteps();

    EXPECT_EQ (processor->getHostParameterValue (7), 0.0f);
    EXPECT_TRUE (processor->getHostParameterText (7).isEmpty());
    processor->setParameter (7, 0.5f);
    EXPECT_EQ (numUndoSteps(), stepsBefore);
    EXPECT_TRUE (takeMessages().isEmpty());

    processor->setParameter (2, 0.25f);
    EXPECT_EQ (core().getParameterNormalValue (slotMaster, "wet_level"), 0.25f);
    EXPECT_EQ (takeMessages(), (Messages { "pn;0;wet_level" }));

    // a changed connection is followed at once
    SharedRes::getInstance()->getPreferences()->setSmartFaderConnection (slotInverse, 5, slotInverse, "low");
    // Connections count faders from 0, so index 5 is fader 6 and host parameter 7, the one that
    // did nothing above.
    processor->setParameter (7, 0.4f);
    EXPECT_EQ (core().getParameterNormalValue (slotInverse, "low"), 0.4f);
}

TEST_F (ProcessorFixture, HostParametersFromAnyThreadEndInOneMergingEdit)
{
    processor->setParameter (0, 0.2f);
    processor->setParameter (1, 0.6f);

    std::thread automation ([this]
    {
        for (int i = 1; i <= 50; ++i)
            processor->setParameter (1, (float) i / 100.0f);
    });
    automation.join();

    const auto messages = takeMessages (50);
    // Each call sends its own message, 2 from this thread and 50 from the other, although the undo
    // history merges them.
    EXPECT_EQ (messages.size(), 52);
    EXPECT_EQ (messages[0], "pn;0;dry_level");
    EXPECT_EQ (messages[51], "pn;0;wet_level");
    EXPECT_EQ (core().getParameterNormalValue (slotMaster, "dry_level"), 0.2f);
    EXPECT_EQ (core().getParameterNormalValue (slotMaster, "wet_level"), 0.5f);

    // The 51 changes of wet_level merge into one step beside the one for dry_level. One undo thus
    // goes back to the default, past both the sweep and the 0.6 set before it.
    EXPECT_EQ (numUndoSteps(), 2);
    core().undo();
    EXPECT_EQ (core().getParameterNormalValue (slotMaster, "wet_level"),
               core().getParameterDefaultNormalValue (slotMaster, "wet_level"));
}

TEST_F (ProcessorFixture, MidiControllersReachTheirTargets)
{
    struct Case { int controller, value; int slot; const char* name; float expected; };

    // Controller values are divided by 127, so 64 gives about 0.504. Controllers 32 to 37 stand
    // for faders 1 to 6, here with the Hall's connections; fader 1 is tied to wet_level, so 91 and
    // 32 move the same parameter.
    const Case cases[] = {
        { 30, 127, slotMaster, "in_level",  1.0f },
        { 31,   0, slotMaster, "dry_level", 0.0f },
        { 91, 127, slotMaster, "wet_level", 1.0f },
        { 91,  64, slotMaster, "wet_level", 64.0f / 127.0f },
        { 32,  10, slotMaster, "wet_level", 10.0f / 127.0f },     // fader 1 of the Hall
        { 33,  20, slotHall,   "time",      20.0f / 127.0f },
        { 34,  30, slotHall,   "shape",     30.0f / 127.0f },
        { 35,  40, slotHall,   "predelay",  40.0f / 127.0f },
        { 36,  50, slotHall,   "high",      50.0f / 127.0f },
        { 37,  60, slotHall,   "damping",   60.0f / 127.0f },
    };

    for (const auto& c : cases)
    {
        processor->handleMidiMessage (controller (c.controller, c.value));
        EXPECT_FLOAT_EQ (core().getParameterNormalValue (c.slot, c.name), c.expected) << c.controller;
    }

    takeMessages();
    const auto before = core().createPresetXml()->toString();
    const int steps = numUndoSteps();

    // 29 and 38 lie just outside the run of controllers from 30 to 37, and a note and a pitch
    // wheel are no controllers. None may change the sound, add a step or send a message.
    processor->handleMidiMessage (controller (38, 100));
    processor->handleMidiMessage (controller (29, 100));
    processor->handleMidiMessage (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    processor->handleMidiMessage (juce::MidiMessage::pitchWheel (1, 1000));

    EXPECT_EQ (core().createPresetXml()->toString(), before);
    EXPECT_EQ (numUndoSteps(), steps);
    EXPECT_TRUE (takeMessages().isEmpty());
}

TEST_F (ProcessorFixture, MidiFromTheAudioThreadIsHandledOnTheMessageThread)
{
    processor->prepareToPlay (44100.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();

    juce::MidiBuffer midi;
    midi.addEvent (controller (91, 127), 0);
    midi.addEvent (controller (91, 100), 10);
    midi.addEvent (controller (91, 0), 20);
    midi.addEvent (controller (30, 64), 30);

    std::thread audio ([&] { processor->processBlock (buffer, midi); });
    audio.join();

    // One message per event, in the order of the events: the three values for wet_level are not
    // reduced to the last. In the undo history they do merge, which leaves two steps.
    EXPECT_EQ (takeMessages (50), (Messages { "pn;0;wet_level", "pn;0;wet_level", "pn;0;wet_level", "pn;0;in_level" }));
    EXPECT_EQ (core().getParameterNormalValue (slotMaster, "wet_level"), 0.0f);
    EXPECT_FLOAT_EQ (core().getParameterNormalValue (slotMaster, "in_level"), 64.0f / 127.0f);
    EXPECT_EQ (numUndoSteps(), 2);
}

//==============================================================================
TEST_F (ProcessorFixture, AFirstStartKeepsAHallWithItsLowEnd)
{
    // What a first start stores at exit: Hall, its low cut at the bottom of its range.
    juce::MemoryBlock state;
    processor->getStateInformation (state);
    const auto kept = StateBlock::read (state.getData(), (int) state.getSize());
    ASSERT_NE (kept, nullptr);
    EXPECT_EQ (kept->getStringAttribute ("reverb"), "TA_HALL");

    const juce::XmlElement* lowCut = nullptr;

    for (auto* effect : kept->getChildWithTagNameIterator ("effect"))
        if (effect->getStringAttribute ("id") == "TA_HALL")
            if (auto* parameters = effect->getChildByName ("parameters"))
                lowCut = parameters->getChildByAttribute ("name", "low_cut");

    ASSERT_NE (lowCut, nullptr);
    EXPECT_FLOAT_EQ ((float) lowCut->getDoubleAttribute ("user_value"), 20.0f);

    // a reset to the default (Ctrl-click on the knob) goes to the same place
    EXPECT_FLOAT_EQ (core().getParameterDefaultNormalValue (slotHall, "low_cut"), 0.0f);
    // First moved to the top, since a reset from the place where it already stands would prove
    // nothing.
    core().performSetParameterNormalValue (slotHall, "low_cut", 1.0f);
    core().performSetParameterNormalValue (slotHall, "low_cut", core().getParameterDefaultNormalValue (slotHall, "low_cut"));
    EXPECT_FLOAT_EQ (core().getParameterUserValue (slotHall, "low_cut"), 20.0f);
}

TEST_F (ProcessorFixture, StateBlockCarriesTheSoundToASecondProcessor)
{
    core().performSetParameterNormalValue (slotMaster, "wet_level", 0.2f);
    core().performSetParameterNormalValue (slotSpacesLarge, "time", 0.9f);
    core().performSetParameterSynced (slotGate, "rel_time", true);
    core().performSetReverbSlot (slotSpacesLarge);

    juce::MemoryBlock state;
    processor->getStateInformation (state);

    const auto text = core().createPresetXml()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    // A block holds the four characters VC2!, four more bytes, the text from byte 8 on and two
    // bytes after it, hence 8 + 2 = 10 bytes beyond the text. The length counts UTF-8 bytes, not
    // characters.
    ASSERT_EQ (state.getSize(), (size_t) text.getNumBytesAsUTF8() + 10);
    EXPECT_EQ (std::memcmp (state.getData(), "VC2!", 4), 0);
    EXPECT_EQ (juce::String::fromUTF8 (static_cast<const char*> (state.getData()) + 8, (int) text.getNumBytesAsUTF8()), text);

    juce::MemoryBlock presetContent;
    // Both purposes write the same bytes. They differ on reading, where preset content may leave
    // out the master section.
    processor->writeState (presetContent, kelvjuce::ProAudioProcessor::presetContentPurpose);
    EXPECT_EQ (presetContent, state);

    ProAudioProcessorImpl second;
    second.setStateInformation (state.getData(), (int) state.getSize());

    juce::MemoryBlock secondState;
    second.getStateInformation (secondState);
    // The whole block is compared again, so a value lost on the way would show even where no check
    // names it. The master's wet_level comes along without the preference being set, for this is
    // host state.
    EXPECT_EQ (secondState, state);
    EXPECT_EQ (second.getCore().getReverbSlot(), slotSpacesLarge);
    EXPECT_FLOAT_EQ (second.getCore().getParameterNormalValue (slotMaster, "wet_level"), 0.2f);
}

TEST_F (ProcessorFixture, PresetContentKeepsTheMasterSectionUnlessThePreferenceSaysSo)
{
    ProAudioProcessorImpl source;
    source.getCore().performSetParameterNormalValue (slotMaster, "wet_level", 0.1f);
    source.getCore().performSetParameterNormalValue (slotHall, "time", 0.3f);

    juce::MemoryBlock content;
    source.writeState (content, kelvjuce::ProAudioProcessor::presetContentPurpose);

    const float wetBefore = core().getParameterNormalValue (slotMaster, "wet_level");
    ASSERT_TRUE (processor->readState (content.getData(), (int) content.getSize(), kelvjuce::ProAudioProcessor::presetContentPurpose));
    EXPECT_EQ (core().getParameterNormalValue (slotMaster, "wet_level"), wetBefore);
    // Needs a tolerance because the document stores user values: the normal value is computed from
    // one on loading and can differ in its last digits.
    EXPECT_NEAR (core().getParameterNormalValue (slotHall, "time"), 0.3f, 1.0e-6f);

    SharedRes::getInstance()->getPreferences()->setLoadMasterParametersWithPreset (true);
    ASSERT_TRUE (processor->readState (content.getData(), (int) content.getSize(), kelvjuce::ProAudioProcessor::presetContentPurpose));
    EXPECT_NEAR (core().getParameterNormalValue (slotMaster, "wet_level"), 0.1f, 1.0e-6f);
    SharedRes::getInstance()->getPreferences()->setLoadMasterParametersWithPreset (false);
}

TEST_F (ProcessorFixture, BadStateBlocksLoadNothing)
{
    core().performSetParameterNormalValue (slotMaster, "wet_level", 0.3f);
    takeMessages();

    juce::MemoryBlock good;
    processor->writeState (good, kelvjuce::ProAudioProcessor::hostStatePurpose);

    // A readable block whose document the preset refuses, so the failure comes one stage later
    // than with the three damaged blocks below.
    auto wrongVersion = core().createPresetXml();
    wrongVersion->setAttribute ("version", 2);
    juce::MemoryBlock refusedDocument;
    StateBlock::write (*wrongVersion, refusedDocument);

    juce::MemoryBlock truncated (good.getData(), 8);
    juce::MemoryBlock badMagic (good);
    static_cast<char*> (badMagic.getData())[3] = 'X';
    juce::MemoryBlock cutShort (good.getData(), good.getSize() / 2);

    const auto before = core().createPresetXml()->toString();

    for (const auto* block : { &truncated, &badMagic, &cutShort, &refusedDocument })
    {
        EXPECT_FALSE (processor->readState (block->getData(), (int) block->getSize(), kelvjuce::ProAudioProcessor::hostStatePurpose));
        processor->setStateInformation (block->getData(), (int) block->getSize());
    }

    EXPECT_EQ (core().createPresetXml()->toString(), before);
    // The edit made at the start can still be undone: a refused block leaves the history alone,
    // just as it leaves the sound.
    EXPECT_TRUE (core().canUndo());
    EXPECT_TRUE (takeMessages().isEmpty());
}

TEST_F (ProcessorFixture, ModifiedFlagAndNameGoToTheCore)
{
    processor->setModified (true);
    EXPECT_TRUE (processor->isModified());
    processor->setPresetName ("Cathedral");
    EXPECT_EQ (processor->getPresetName(), "Cathedral");
    EXPECT_EQ (core().getPresetName(), "Cathedral");
    EXPECT_EQ (takeMessages(), (Messages { "cd", "cn" }));
}

TEST_F (ProcessorFixture, ProcessBlockRunsTheSelectedReverb)
{
    processor->prepareToPlay (48000.0, 512);
    EXPECT_EQ (core().getPreset().getEngine().getSampleRate(), 48000.0f);
    EXPECT_EQ (takeMessages(), (Messages { "cw" }));

    processor->setParameter (0, 0.0f);                // dry off
    processor->setParameter (1, 1.0f);                // wet at +12 dB

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    double tailEnergy = 0.0;

    // the first 300 ms fade the first algorithm in; the impulse comes after that
    constexpr int impulseBlock = 40;

    // At 512 frames and 48 kHz a block lasts 10.7 ms. The impulse in block 40 comes after 427 ms,
    // well past the fade, and the sum starts ten blocks later, 107 ms after it.
    for (int block = 0; block < impulseBlock + 60; ++block)
    {
        // processBlock leaves its output in the buffer, so without this the last output would be
        // the next input.
        buffer.clear();

        if (block == impulseBlock)
        {
            buffer.setSample (0, 0, 1.0f);
            buffer.setSample (1, 0, 1.0f);
        }

        processor->processBlock (buffer, midi);

        // The check multiplies these mean squares by 512 to get energy. The impulse holds 1 per
        // channel, 2 in all, so the limit of 0.2 is a tenth of it.
        if (block >= impulseBlock + 10)
            tailEnergy += coretest::meanSquare (buffer, 0, 0, 512) + coretest::meanSquare (buffer, 1, 0, 512);
    }

    // from 100 ms after the impulse on, the Hall's tail carries well over a tenth of the
    // impulse's energy (wet at +12 dB)
    EXPECT_GT (tailEnergy * 512.0, 0.2);
}

TEST_F (ProcessorFixture, WhileABlockIsProcessedTheBufferHoldsNeitherTheInputNorAnythingNonFinite)
{
    // The buffer as a player hands it over: the input copied into the channels the output
    // leaves by. Dry off, a -12 dBFS sine with runs of NaN, infinity and 1e30, the Hall's
    // "Size" moved with every call; calls the engine takes whole (one of a long period),
    // then calls it queues. Before every block and after the call, the buffer holds
    // finished output or silence.
    processor->prepareToPlay (48000.0, 8192);
    processor->setParameter (0, 0.0f);                // dry off
    constexpr int numFrames = 72000;
    juce::AudioBuffer<float> input (2, numFrames);

    for (int i = 0; i < numFrames; ++i)
    {
        // Sine left and cosine right are never zero together, so input left in the buffer would
        // show in at least one channel at each frame.
        const double phase = 2.0 * juce::MathConstants<double>::pi * 440.0 * i / 48000.0;
        input.setSample (0, i, 0.25118864f * (float) std::sin (phase));
        input.setSample (1, i, 0.25118864f * (float) std::cos (phase));
    }

    // Runs of 700 frames with one bad sample per frame, in the right channel at each third frame
    // and in the left otherwise; the other channel keeps its sine or cosine.
    for (const auto& [from, value] : { std::pair (20000, std::numeric_limits<float>::quiet_NaN()),
                                       std::pair (30000, std::numeric_limits<float>::infinity()),
                                       std::pair (40000, 1.0e30f), std::pair (50000, -1.0e30f) })
        for (int i = from; i < from + 700; ++i)
            input.setSample (i % 3 == 0 ? 1 : 0, i, value);

    juce::MidiBuffer midi;
    int call = 0;

    // 8192 is the prepared maximum, and 37 does not divide 72000: 1945 calls cover 71965 frames
    // and the last one has 35.
    for (const int callFrames : { 256, 8192, 37 })
    {
        SCOPED_TRACE ("calls of " + std::to_string (callFrames));
        testsupport::OutputWatch watch;
        juce::AudioBuffer<float> buffer (2, callFrames);

        for (int offset = 0; offset < numFrames; offset += callFrames, ++call)
        {
            const int frames = juce::jmin (callFrames, numFrames - offset);
            buffer.setSize (2, frames, false, false, true);

            for (int c = 0; c < 2; ++c)
            {
                buffer.copyFrom (c, 0, input, c, offset, frames);
                watch.outputs[c] = buffer.getWritePointer (c);
                watch.inputs[c] = input.getReadPointer (c, offset);
            }

            watch.numFrames = (size_t) frames;
            core().performSetParameterUserValue (slotHall, "size", (float) (call % 100));
            processor->processBlock (buffer, midi);
            watch.look();
        }

        // Nine calls of 8192 frames cover the input, so more than 2250 looks cannot come from the
        // one after each call; the others are taken while a block is processed.
        EXPECT_GT (watch.looks, numFrames / 32);
        EXPECT_EQ (watch.inputSamples, 0);
        EXPECT_EQ (watch.nonFinite, 0);
    }
}

TEST_F (ProcessorFixture, AnEngineShortOfMemoryIsSaidOnceWhenPrepared)
{
    // The engine is the only user of aligned memory: the last request of a processor's
    // construction is one of its delay lines.
    int64_t requests = 0;
    {
        ScopedAlignedAllocationRefusal counting;
        ProAudioProcessorImpl whole;
        // Read before prepareToPlay, so requests made by preparing are not counted.
        requests = counting.getNumRequests();
        whole.prepareToPlay (48000.0, 512);
        takeMessages();
    }
    ASSERT_GT (requests, 0);
    EXPECT_TRUE (prompts.isEmpty()) << prompts.joinIntoString (", ");

    std::unique_ptr<ProAudioProcessorImpl> starved;
    {
        // Lets all requests but the last succeed: with 20 counted, 19 are granted and the
        // twentieth fails. The scope ends after construction, so preparing runs with memory
        // available again, and the prompt is due to the delay line missing since then.
        ScopedAlignedAllocationRefusal refusal (requests - 1);
        starved = std::make_unique<ProAudioProcessorImpl>();
    }

    EXPECT_FALSE (starved->getCore().getPreset().getEngine().hasAllMemory());
    starved->prepareToPlay (48000.0, 512);
    starved->prepareToPlay (96000.0, 256);
    starved->prepareToPlay (96000.0, 256);
    takeMessages();
    EXPECT_EQ (prompts, juce::StringArray ({ "Audio engine error" }));
}

// As on a full disk: the preferences file keeps what it had, and the user is told once,
// not at every change.
TEST_F (ProcessorFixture, APreferencesWriteThatFailsKeepsTheFileAndIsToldOnce)
{
    const auto file = SharedRes::getInstance()->getPreferencesFile();
    auto* preferences = SharedRes::getInstance()->getPreferences();
    const auto before = file.loadFileAsString();
    // The file has to be longer than the limit, otherwise the write could fit and nothing would
    // fail.
    ASSERT_GT (before.length(), 1024);
    prompts.clear();

    {
        const testsupport::ScopedFileSizeLimit limit (1024);
        ASSERT_TRUE (limit.isActive());
        // Inverting the settings makes both calls real changes whatever the defaults are, so the
        // single prompt expected below stands for two failed changes.
        preferences->setShowTooltips (! preferences->getShowTooltips());
        preferences->setConfirmLosingChanges (! preferences->getConfirmLosingChanges());
    }

    EXPECT_EQ (prompts, juce::StringArray ({ "Storage error" }));
    EXPECT_EQ (file.loadFileAsString(), before);
}

TEST_F (ProcessorFixture, ACorruptPreferencesFileIsKeptBesideAndSaidOnce)
{
    // Looked up while a processor exists, as the shared resources go with the last one.
    const auto file = SharedRes::getInstance()->getUserDataFolder().getChildFile ("preferences.xml");
    core().removeActionListener (&log);
    processor.reset();                                  // the last processor: the next one starts afresh

    // Ends inside a tag, so it cannot be parsed. The complete entry before the break says 0 for
    // showTooltips, yet true is expected below: nothing is taken from a broken file.
    const juce::String truncated ("<?xml version=\"1.0\"?>\n<PROPERTIES>\n  <VALUE name=\"showTooltips\" val=\"0\"/>\n  <VAL");
    ASSERT_TRUE (file.replaceWithText (truncated, false, false, "\n"));
    prompts.clear();

    processor = std::make_unique<ProAudioProcessorImpl>();
    core().addActionListener (&log);

    EXPECT_EQ (prompts, juce::StringArray ({ "Preferences error" }));
    // Asked of the shared resources made with the new processor. The copy must hold the broken
    // text unchanged, while preferences.xml itself is written anew.
    const auto copy = SharedRes::getInstance()->getPreferences()->getSetAsideFile();
    EXPECT_TRUE (copy.getFileName().startsWith ("preferences.xml.broken-")) << copy.getFullPathName();
    EXPECT_EQ (copy.loadFileAsString(), truncated);
    EXPECT_TRUE (SharedRes::getInstance()->getPreferences()->getShowTooltips());
    EXPECT_TRUE (file.loadFileAsString().contains ("showTooltips"));

    // The next start finds a good file and says nothing.
    core().removeActionListener (&log);
    processor.reset();
    // Cleared before the new processor starts, so the list holds just what this start asks.
    prompts.clear();
    processor = std::make_unique<ProAudioProcessorImpl>();
    core().addActionListener (&log);
    EXPECT_TRUE (prompts.isEmpty());
}
