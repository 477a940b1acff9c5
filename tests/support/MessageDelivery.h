#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

namespace testsupport
{

/** Runs the message loop until every message posted so far has been delivered, however
    loaded the machine is: a marker is posted behind them and the loop runs until it
    arrives (messages are delivered in the order posted). Messages that handlers post in
    turn are delivered by the further rounds. A plain timed run of the loop is not enough
    when many tests run in parallel. Message thread only. */
inline void deliverPostedMessages (int rounds = 3)
{
    for (int round = 0; round < rounds; ++round)
    {
        auto arrived = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([arrived] { arrived->store (true); });

        // Bounded, so a loop that cannot run fails its test instead of hanging it.
        const auto deadline = juce::Time::getMillisecondCounter() + 10000;

        while (! arrived->load() && juce::Time::getMillisecondCounter() < deadline)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
}

} // namespace testsupport
