#include "vorla/core/timing.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "vorla/core/number_text.h"

namespace vorla {

bool timingEnabled() {
    static const bool enabled = [] {
        const char* v = std::getenv("VORLA_TIMING");
        return v != nullptr && *v != '\0' && std::string(v) != "0";
    }();
    return enabled;
}

void reportTiming(std::string_view method, const TimingNote& note, std::chrono::nanoseconds elapsed,
                  bool failed) {
    static std::mutex mutex;
    const char* what = !note.outcome ? "call" : (*note.outcome == CacheOutcome::Hit ? "hit" : "miss");
    const std::string milliseconds = fixedText(std::chrono::duration<double, std::milli>(elapsed).count(), 3);
    std::lock_guard lock(mutex);
    std::fprintf(stderr, "[timing] %.*s: %s%s, %s ms\n", static_cast<int>(method.size()), method.data(), what,
                 failed ? " (failed)" : "", milliseconds.c_str());
}

}  // namespace vorla
