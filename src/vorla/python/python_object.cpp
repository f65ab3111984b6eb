#include "vorla/python/python_object.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "vorla/core/errors.h"
#include "vorla/python/gil.h"
#include "vorla/python/python_runtime.h"
#include "vorla/python/value_conversion.h"

namespace py = pybind11;

namespace vorla::python {
namespace {

// A Python object held by reference from C++.
class PythonObject final : public ForeignObject {
public:
    explicit PythonObject(py::object object)
        : object_(std::move(object)), typeName_(py::str(py::type::of(object_).attr("__name__"))) {}
    ~PythonObject() override {
        if (!PythonRuntime::isRunning()) {
            object_.release();  // Python has finalised: no reference can be given back
            return;
        }
        GilGuard gil;
        object_ = py::object();
    }
    PythonObject(const PythonObject&) = delete;
    PythonObject& operator=(const PythonObject&) = delete;

    std::string typeName() const override { return typeName_; }
    const void* identity() const noexcept override { return object_.ptr(); }
    const py::object& object() const noexcept { return object_; }

private:
    py::object object_;
    std::string typeName_;  // read once, so that messages need no GIL
};

}  // namespace

AnyValue anyFromPython(py::handle object) {
    PyObject* o = object.ptr();
    if (o == Py_None) return Value(nullptr);
    if (PyBool_Check(o)) return Value(o == Py_True);  // bool cannot be subclassed
    if (PyLong_CheckExact(o)) {
        int overflow = 0;
        const long long value = PyLong_AsLongLongAndOverflow(o, &overflow);
        if (overflow == 0 && !(value == -1 && PyErr_Occurred()))
            return Value(static_cast<std::int64_t>(value));
        PyErr_Clear();  // beyond 64 bits: kept as the Python int itself
    } else if (PyFloat_CheckExact(o)) {
        return Value(PyFloat_AS_DOUBLE(o));
    } else if (PyUnicode_CheckExact(o)) {
        Py_ssize_t size = 0;
        if (const char* text = PyUnicode_AsUTF8AndSize(o, &size)) return Value(std::string(text, size));
        PyErr_Clear();  // not UTF-8 (a lone surrogate): kept as the Python str itself
    }
    return AnyValue(std::make_shared<const PythonObject>(py::reinterpret_borrow<py::object>(object)));
}

py::object anyToPython(const AnyValue& value) {
    if (const Value* json = value.value()) return toPython(*json);
    const auto* held = dynamic_cast<const PythonObject*>(value.foreign().get());
    if (!held) throw TypeError("an object of type " + value.foreign()->typeName() + " cannot enter Python");
    return held->object();
}

}  // namespace vorla::python
