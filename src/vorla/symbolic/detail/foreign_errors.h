#pragma once
// Internal to vorla/symbolic: every public entry point runs its work through translateForeign,
// so that callers meet only the system's error kinds. Below it the standard library, GiNaC and
// CLN throw their own: std::domain_error, GiNaC::pole_error, cln::floating_point_*_exception,
// cln::runtime_exception, std::bad_alloc.
//
// GiNaC-free, so that tests can check the translation of each kind directly.

#include <exception>
#include <new>
#include <string>

#include "vorla/core/errors.h"

namespace vorla::symbolic::detail {

/// Runs `work` and returns what it returns. A vorla::Error passes unchanged; any other
/// exception leaves as `Kind` with the message `context()` + ": " + the reason.
template <class Kind, class Context, class Work>
decltype(auto) translateForeign(Context&& context, Work&& work) {
    try {
        return work();
    } catch (const Error&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw Kind(context() + ": not enough memory");
    } catch (const std::exception& error) {
        throw Kind(context() + ": " + error.what());
    }
}

}  // namespace vorla::symbolic::detail
