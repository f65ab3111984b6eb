#pragma once
// Reading the reference values that tests/data/johnson/make_fixtures.py wrote with numpy and scipy,
// and the closeness checks the Johnson tests share.

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "vorla/models/johnson.h"
#include "../support/fixtures.h"

namespace vorla::models::testing {

/// fits.json, parsed once.
inline const nlohmann::json& fixture() {
    static const nlohmann::json data = vorla::testing::readJsonFixture("johnson/fits.json");
    return data;
}

using vorla::testing::near;
using vorla::testing::number;
using vorla::testing::numbers;

/// The named sample of the fixture, in its stored (unsorted) order.
inline std::vector<double> sample(const std::string& name) {
    return numbers(fixture().at("samples").at(name));
}

/// The Johnson parameters a case was fitted to, as numpy computed them.
inline JohnsonParameters parametersOf(const nlohmann::json& c) {
    const auto& f = c.at("fit");
    return {f.at("type").get<std::string>(), number(f.at("aX")), number(f.at("bX")), number(f.at("aY")),
            number(f.at("bY"))};
}

/// Passes when `f()` throws an E whose message is `message`.
template <class E, class F>
::testing::AssertionResult throwsWith(F&& f, const std::string& message) {
    try {
        f();
    } catch (const E& e) {
        if (e.what() == message) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "message \"" << e.what() << "\", expected \"" << message << "\"";
    } catch (const std::exception& e) {
        return ::testing::AssertionFailure() << "another error: " << e.what();
    }
    return ::testing::AssertionFailure() << "nothing thrown";
}

/// A case's label for failure messages.
inline std::string label(const nlohmann::json& c) {
    return c.at("sample").get<std::string>() + " z=" + c.at("z").dump() +
           " tolerance=" + c.at("tolerance").dump();
}

}  // namespace vorla::models::testing
