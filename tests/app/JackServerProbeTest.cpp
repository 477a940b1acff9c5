// What the probe child writes, read as far as it came: only a whole answer counts, and the
// period counts as soon as it is there (it lengthens the wait for a server of long periods).
#include "app/JackServerProbe.h"

#include <gtest/gtest.h>

namespace
{
    TEST (JackServerProbe, readsOnlyAWholeAnswerAndThePeriodAsSoonAsItCame)
    {
        struct Row
        {
            const char* text;
            bool answered, serverAnswers, ownNameTaken;
            int bufferSizeFrames, numSources, numSinks;
        };

        const Row rows[] {
            { "", false, false, false, 0, 0, 0 },
            { "none\nend\n", true, false, false, 0, 0, 0 },
            { "period 8192 8000\n", false, true, false, 8192, 0, 0 },
            { "period 512 48000\nsource system:capture_1\nsink system:playback_1\nend", false, true, false, 512, 1, 1 },
            { "period 512 48000\ntaken\nsource system:capture_1\nsource a client:out 1\nsink system:playback_1\nend\n",
              true, true, true, 512, 2, 1 },
            { "period 512 48000\nsource no-colon\nsink\nend\n", true, true, false, 512, 0, 0 },
        };

        for (const auto& row : rows)
        {
            SCOPED_TRACE (row.text);
            const auto answer = JackServerProbe::parse (row.text);
            EXPECT_EQ (answer.answered, row.answered);
            EXPECT_EQ (answer.serverAnswers, row.serverAnswers);
            EXPECT_EQ (answer.ownNameTaken, row.ownNameTaken);
            EXPECT_EQ (answer.bufferSizeFrames, row.bufferSizeFrames);
            EXPECT_EQ (answer.sourcePorts.size(), row.numSources);
            EXPECT_EQ (answer.sinkPorts.size(), row.numSinks);
        }

        // A port's name is taken whole, spaces and all.
        EXPECT_EQ (JackServerProbe::parse ("period 512 48000\nsource a client:out 1\nend\n").sourcePorts[0], "a client:out 1");
        EXPECT_EQ (JackServerProbe::parse ("period 1024 44100\nend\n").sampleRateHz, 44100.0);
    }
}
