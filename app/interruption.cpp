#include "app/interruption.h"

#include <atomic>
#include <csignal>

namespace {

// Set by the handler: a lock-free atomic is all a signal handler may safely touch here.
std::atomic<bool> signalled{false};
static_assert(std::atomic<bool>::is_always_lock_free);

struct sigaction previousInt;
struct sigaction previousTerm;

extern "C" void onInterrupt(int)
{
    signalled.store(true, std::memory_order_relaxed);
}

} // namespace

InterruptWatch::InterruptWatch()
{
    signalled.store(false, std::memory_order_relaxed);
    struct sigaction action = {};
    action.sa_handler = &onInterrupt;
    sigemptyset(&action.sa_mask);
    // SA_RESETHAND: the first signal asks the job to stop, a second one ends the program.
    // SA_RESTART: a read or write under way goes on; the flag is looked at between cards.
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    ::sigaction(SIGINT, &action, &previousInt);
    ::sigaction(SIGTERM, &action, &previousTerm);
}

InterruptWatch::~InterruptWatch()
{
    ::sigaction(SIGINT, &previousInt, nullptr);
    ::sigaction(SIGTERM, &previousTerm, nullptr);
}

bool InterruptWatch::interrupted()
{
    return signalled.load(std::memory_order_relaxed);
}

bool InterruptibleProgress::advance(qint64 done, qint64 total)
{
    if (InterruptWatch::interrupted())
        return false;
    return !m_shown || m_shown->advance(done, total);
}
