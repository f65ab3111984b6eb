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
    // Built with the GIL held.
    explicit PythonObject(py::object object)
        : object_(std::move(object)), typeName_(py::str(py::type::of(object_).attr("__name__"))) {
        hash_ = PyObject_Hash(object_.ptr());
        hashable_ = hash_ != -1 || !PyErr_Occurred();
        if (!hashable_) PyErr_Clear();  // unhashable: counted by identity
    }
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

    // Python's own rule: a hashable object (a tuple of numbers, a Line2D) compares with == and
    // keys by hash(), which Python keeps consistent and stable; an unhashable one (a list, a
    // dict, an array) may change its content, so it counts by identity.
    bool equals(const ForeignObject& other) const override {
        if (identity() == other.identity()) return true;
        const auto* that = dynamic_cast<const PythonObject*>(&other);
        if (!that || !hashable_ || !that->hashable_) return false;
        GilGuard gil;
        const int equal = PyObject_RichCompareBool(object_.ptr(), that->object_.ptr(), Py_EQ);
        if (equal < 0) PyErr_Clear();  // a comparison that fails is no equality
        return equal == 1;
    }
    void appendKey(Hasher& h) const override {
        if (!hashable_) return ForeignObject::appendKey(h);
        h.tag('#');
        h.u64(static_cast<std::uint64_t>(hash_));
    }

private:
    py::object object_;
    std::string typeName_;  // read once, so that messages need no GIL
    Py_hash_t hash_ = -1;
    bool hashable_ = false;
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
