#include "vorla/core/work_context.h"

namespace vorla {

namespace {
thread_local const WorkContext* current = nullptr;
}  // namespace

ScopedWorkContext::ScopedWorkContext(const WorkContext& context) : previous_(current) {
    current = &context;
}

ScopedWorkContext::~ScopedWorkContext() {
    current = previous_;
}

std::stop_token currentStopToken() {
    return current ? current->stop : std::stop_token();
}

void reportProgress(const Progress& progress) {
    if (current && current->progress) current->progress(progress);
}

}  // namespace vorla
