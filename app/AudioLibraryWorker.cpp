#include "app/AudioLibraryWorker.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace
{
    // How many workers of the process are stuck, and since when (steady clock, ms; 0: none is).
    std::atomic<int> numStuckWorkers { 0 };
    std::atomic<std::int64_t> firstStuckSinceMs { 0 };

    std::int64_t steadyNowMs() noexcept
    {
        return std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now().time_since_epoch()).count() + 1;
    }
}

struct AudioLibraryWorker::State
{
    struct Job
    {
        std::uint64_t id = 0;
        std::function<void()> work;
    };

    std::mutex lock;
    std::condition_variable wake, ended;
    std::deque<Job> queue;
    std::uint64_t lastQueuedId = 0, lastEndedId = 0;
    bool isBusy = false;            // inside a job
    bool isStuck = false;           // a caller gave up waiting, and the worker has not been idle since
    bool shouldQuit = false;
    bool hasQuit = false;           // or never started

    /** Under the lock. */
    void setStuck (bool shouldBeStuck)
    {
        if (isStuck != shouldBeStuck)
        {
            const auto numBefore = numStuckWorkers.fetch_add (shouldBeStuck ? 1 : -1);

            if (shouldBeStuck && numBefore == 0)
                firstStuckSinceMs.store (steadyNowMs());
            else if (! shouldBeStuck && numBefore == 1)
                firstStuckSinceMs.store (0);
        }

        isStuck = shouldBeStuck;
    }

    void runJobs()
    {
        std::unique_lock<std::mutex> hold (lock);

        for (;;)
        {
            wake.wait (hold, [this] { return ! queue.empty() || shouldQuit; });

            // Quitting: what was handed over is done first.
            if (queue.empty())
                break;

            auto job = std::move (queue.front());
            queue.pop_front();
            isBusy = true;
            hold.unlock();

            try
            {
                job.work();
            }
            catch (...)
            {
            }

            // What the job holds is let go of here too.
            job.work = nullptr;

            hold.lock();
            isBusy = false;
            lastEndedId = job.id;

            if (queue.empty())
                setStuck (false);

            ended.notify_all();
        }

        hasQuit = true;
        ended.notify_all();
    }
};

AudioLibraryWorker::AudioLibraryWorker (int timeoutMsToUse)
    : timeoutMs (timeoutMsToUse),
      state (std::make_shared<State>())
{
    try
    {
        // The thread shares the state: a stuck one may outlive this object.
        thread = std::thread ([worker = state] { worker->runJobs(); });
    }
    catch (const std::system_error&)
    {
        // No thread to be had (a process limit): every call is refused.
        state->hasQuit = true;
    }
}

AudioLibraryWorker::~AudioLibraryWorker()
{
    std::unique_lock<std::mutex> hold (state->lock);
    state->shouldQuit = true;
    state->wake.notify_all();

    if (! state->isStuck)
        state->ended.wait_for (hold, std::chrono::milliseconds (timeoutMs), [this] { return state->hasQuit; });

    const auto hasQuit = state->hasQuit;

    // A worker that has not ended by now is inside the library: it ends on its own, if ever.
    if (! hasQuit)
        state->setStuck (true);

    hold.unlock();

    if (! thread.joinable())
        return;

    if (hasQuit)
        thread.join();
    else
        thread.detach();
}

bool AudioLibraryWorker::call (std::function<void()> work)
{
    return run (std::move (work), false, timeoutMs);
}

bool AudioLibraryWorker::call (std::function<void()> work, int callTimeoutMs)
{
    return run (std::move (work), false, callTimeoutMs);
}

bool AudioLibraryWorker::hand (std::function<void()> work)
{
    return run (std::move (work), true, timeoutMs);
}

bool AudioLibraryWorker::hand (std::function<void()> work, int callTimeoutMs)
{
    return run (std::move (work), true, callTimeoutMs);
}

bool AudioLibraryWorker::run (std::function<void()> work, bool keepWhenLate, int callTimeoutMs)
{
    std::unique_lock<std::mutex> hold (state->lock);

    if (state->hasQuit || (state->isStuck && ! keepWhenLate))
        return false;

    const auto id = ++state->lastQueuedId;
    state->queue.push_back ({ id, std::move (work) });
    state->wake.notify_all();

    if (state->isStuck)
        return false;

    if (state->ended.wait_for (hold, std::chrono::milliseconds (callTimeoutMs), [&] { return state->lastEndedId >= id; }))
        return true;

    std::function<void()> dropped;

    if (! keepWhenLate)
    {
        for (auto job = state->queue.begin(); job != state->queue.end(); ++job)
        {
            if (job->id == id)
            {
                dropped = std::move (job->work);
                state->queue.erase (job);
                break;
            }
        }
    }

    // A worker that is idle now only woke late: it is not held.
    if (state->isBusy || ! state->queue.empty())
        state->setStuck (true);

    hold.unlock();
    return false;
}

bool AudioLibraryWorker::isStuck() const
{
    const std::lock_guard<std::mutex> hold (state->lock);
    return state->isStuck;
}

bool AudioLibraryWorker::isAudioLibraryStuck() noexcept
{
    return numStuckWorkers.load() > 0;
}

bool AudioLibraryWorker::hasAudioLibraryStoppedAnswering() noexcept
{
    const auto since = firstStuckSinceMs.load();
    return since != 0 && steadyNowMs() - since >= stoppedAnsweringMs;
}
