#include "platform/TimerPeriod.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace Platform {
namespace {

struct Requests {
    std::mutex mutex;
    std::vector<unsigned> open; ///< milliseconds, one entry per open request
};

Requests& requests() {
    static Requests instance;
    return instance;
}

} // namespace

void beginTimerPeriod(unsigned milliseconds) {
    if (milliseconds == 0)
        return;
    Requests& r = requests();
    std::lock_guard lock(r.mutex);
    r.open.push_back(milliseconds);
}

void endTimerPeriod(unsigned milliseconds) {
    Requests& r = requests();
    std::lock_guard lock(r.mutex);
    auto found = std::find(r.open.begin(), r.open.end(), milliseconds);
    if (found != r.open.end())
        r.open.erase(found);
}

unsigned timerPeriod() {
    Requests& r = requests();
    std::lock_guard lock(r.mutex);
    return r.open.empty() ? 0 : *std::min_element(r.open.begin(), r.open.end());
}

} // namespace Platform
