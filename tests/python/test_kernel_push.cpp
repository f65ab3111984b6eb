// Putting C++ values into the console namespace.
#include <gtest/gtest.h>

#include <pybind11/embed.h>

#include <memory>
#include <string>

#include "python_environment.h"
#include "vorla/core/errors.h"
#include "vorla/database/json_reader.h"
#include "vorla/python/gil.h"
#include "vorla/python/kernel_access.h"
#include "vorla/python/value_conversion.h"

namespace py = pybind11;

namespace vorla::python {
namespace {

// A C++ record shared with the console, bound as binding code binds the model's records.
struct Probe {
    double value = 0.0;
};

}  // namespace
}  // namespace vorla::python

PYBIND11_EMBEDDED_MODULE(vorlatest_objects, m) {
    py::class_<vorla::python::Probe, std::shared_ptr<vorla::python::Probe>>(m, "Probe")
        .def_readonly("value", &vorla::python::Probe::value);
}

namespace vorla::python {
namespace {

using testing::kernel;
using testing::RecordingClient;

TEST(KernelPush, JsonValuesBecomePythonBuiltins) {
    kernel().push(Value::parse(R"({"n": 1, "big": 18446744073709551615, "x": 2.5, "s": "text", "flag": true,
                                   "nothing": null, "items": [1, "two", [3]], "map": {"z": 1, "a": 2}})"));
    RecordingClient c;
    EXPECT_EQ(c.evaluate("[type(v).__name__ for v in (n, big, x, s, flag, nothing, items, map)]"),
              "['int', 'int', 'float', 'str', 'bool', 'NoneType', 'list', 'dict']");
    EXPECT_EQ(c.evaluate("n, big, x, s, flag, nothing, items"),
              "(1, 18446744073709551615, 2.5, 'text', True, None, [1, 'two', [3]])");
    EXPECT_EQ(c.evaluate("list(map.items())"), "[('z', 1), ('a', 2)]") << "the map keeps its order";
}

// The conversion recurses once per level: a value as deeply nested as a database file may hold
// converts whole.
TEST(KernelPush, ValueAsDeepAsADatabaseMayHoldBecomesPython) {
    Value deep = 1;
    for (std::size_t level = 1; level < kMaxJsonNesting; ++level)
        deep = level % 2 ? Value::array({deep}) : Value{{"k", deep}};
    kernel().push(Value{{"deep", deep}});
    RecordingClient c;
    EXPECT_EQ(c.evaluate("(lambda f: f(f, deep))(lambda f, d: 1 + f(f, d[0] if isinstance(d, list) else d['k']) "
                         "if isinstance(d, (list, dict)) else 0)"),
              std::to_string(kMaxJsonNesting - 1));
}

TEST(KernelPush, LaterPushReplacesAndEmptyPushChangesNothing) {
    kernel().push(Value{{"replaced", 1}});
    kernel().push(Value{{"replaced", 2}});
    kernel().push(Value::object());
    kernel().push(NamespaceVariables{});
    RecordingClient c;
    EXPECT_EQ(c.evaluate("replaced"), "2");
}

TEST(KernelPush, RefusesWhatItCannotConvertAndPushesNothing) {
    EXPECT_THROW(kernel().push(Value::array({1, 2})), TypeError);
    EXPECT_THROW(kernel().push(Value("text")), TypeError);
    struct Unbound {};
    NamespaceVariables variables{{"refused_first", NamespaceValue(Value(1))},
                                 {"refused_second", NamespaceValue::shared(std::make_shared<Unbound>())}};
    try {
        kernel().push(variables);
        ADD_FAILURE() << "an unbound type was pushed";
    } catch (const TypeError& e) {
        EXPECT_NE(std::string(e.what()).find("Unbound"), std::string::npos) << e.what();
    }
    RecordingClient c;
    EXPECT_EQ(c.evaluate("'refused_first' in globals()"), "False");
}

TEST(KernelPush, SharedObjectIsTheSameObjectInPython) {
    registerSharedObjectConverter<Probe>("vorlatest_objects");
    auto probe = std::make_shared<Probe>();
    probe->value = 1.5;
    kernel().push(NamespaceVariables{{"probe", NamespaceValue::shared(std::shared_ptr<const Probe>(probe))}});
    RecordingClient c;
    EXPECT_EQ(c.evaluate("type(probe).__name__, probe.value"), "('Probe', 1.5)");
    probe->value = 2.5;  // not a copy: Python sees the change
    EXPECT_EQ(c.evaluate("probe.value"), "2.5");
    EXPECT_GE(probe.use_count(), 2) << "the console namespace shares ownership";
    EXPECT_EQ(c.run("probe.value = 3").value("ename", ""), "AttributeError") << "bound read-only";
}

TEST(KernelPush, BindingCodeCanPushPythonObjects) {
    {
        GilGuard gil;
        py::dict variables;
        variables["twice"] = py::cpp_function([](int x) { return 2 * x; });
        KernelAccess::push(kernel(), variables);
    }
    RecordingClient c;
    EXPECT_EQ(c.evaluate("twice(21)"), "42");
    GilGuard gil;
    EXPECT_TRUE(KernelAccess::shell(kernel()).attr("user_ns").contains("twice"));
}

}  // namespace
}  // namespace vorla::python
