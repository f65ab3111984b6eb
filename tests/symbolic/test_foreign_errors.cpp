// The translation at the facility's entry points: no exception of a foreign kind leaves it.
// Each kind that the engine or the standard library threw out of the facility before (and
// its base classes) comes out as the system's kind, with the context and the reason.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cln/exception.h>
#include <cln/float.h>
#include <ginac/ginac.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>

#include "vorla/core/errors.h"
#include "vorla/symbolic/detail/foreign_errors.h"

namespace vorla::symbolic::detail {
namespace {

using ::testing::HasSubstr;

struct ForeignCase {
    const char* kind;
    std::function<void()> raise;
    const char* reason;
};

class ForeignErrors : public ::testing::TestWithParam<ForeignCase> {};

TEST_P(ForeignErrors, LeaveAsTheSystemsKind) {
    const ForeignCase& c = GetParam();
    auto context = [] { return std::string("cannot do it"); };
    try {
        translateForeign<TypeError>(context, [&] {
            c.raise();
            return 0;
        });
        FAIL() << c.kind << ": nothing thrown";
    } catch (const TypeError& e) {
        EXPECT_THAT(e.what(), ::testing::StartsWith("cannot do it: ")) << c.kind;
        EXPECT_THAT(e.what(), HasSubstr(c.reason)) << c.kind;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ForeignErrors,
    ::testing::Values(
        ForeignCase{"std::domain_error", [] { throw std::domain_error("pow(0,0) is undefined"); }, "pow(0,0)"},
        ForeignCase{"std::overflow_error", [] { throw std::overflow_error("too big"); }, "too big"},
        ForeignCase{"GiNaC::pole_error", [] { throw GiNaC::pole_error("log(0)", 1); }, "log(0)"},
        ForeignCase{"cln::floating_point_overflow_exception",
                    [] { throw cln::floating_point_overflow_exception(); }, "overflow"},
        ForeignCase{"cln::floating_point_underflow_exception",
                    [] { throw cln::floating_point_underflow_exception(); }, "underflow"},
        ForeignCase{"cln::runtime_exception", [] { throw cln::runtime_exception("Not a 32-bit integer"); },
                    "Not a 32-bit integer"},
        ForeignCase{"std::bad_alloc", [] { throw std::bad_alloc(); }, "not enough memory"}));

TEST(ForeignErrors, TheSystemsOwnPassUnchanged) {
    auto context = [] { return std::string("cannot do it"); };
    try {
        translateForeign<TypeError>(context, []() -> int { throw KeyError("su"); });
        FAIL();
    } catch (const KeyError& e) {
        EXPECT_EQ(e.key(), "su");
    }
    EXPECT_EQ(translateForeign<TypeError>(context, [] { return 7; }), 7);
}

}  // namespace
}  // namespace vorla::symbolic::detail
