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

namespace {

const char* outcomeName(const std::optional<CacheOutcome>& outcome) {
    if (!outcome) return "call";
    switch (*outcome) {
        case CacheOutcome::Hit:
            return "hit";
        case CacheOutcome::Miss:
            return "miss";
        case CacheOutcome::Shared:
            return "shared";
    }
    return "call";
}

}  // namespace

void reportTiming(std::string_view method, const TimingNote& note, std::chrono::nanoseconds elapsed,
                  bool failed) {
    static std::mutex mutex;
    const char* what = outcomeName(note.outcome);
    const std::string milliseconds = fixedText(std::chrono::duration<double, std::milli>(elapsed).count(), 3);
    std::lock_guard lock(mutex);
    std::fprintf(stderr, "[timing] %.*s: %s%s, %s ms\n", static_cast<int>(method.size()), method.data(), what,
                 failed ? " (failed)" : "", milliseconds.c_str());
}

}  // namespace vorla
