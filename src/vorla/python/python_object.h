#pragma once
// Python objects in fields that hold values of any kind (vorla::AnyValue). Internal header for
// binding code: it includes pybind11. Call the conversions with the GIL held.

#include <pybind11/pybind11.h>

#include "vorla/core/any_value.h"

namespace vorla::python {

/// The AnyValue of a Python object: None, bool, and objects whose type is exactly int
/// (within 64 bits), float or str (UTF-8) become JSON-like values; every other object (tuples,
/// lists, dicts, subclasses of those scalar types, matplotlib artists, ...) is held by
/// reference, so that it comes back as the very same object. Its identity is the object's
/// address, as Python's `is` sees it, and its reference is given back with the GIL taken in
/// whatever thread the last holder lets go (once Python has finalised, as the process ends, it
/// is left as it is).
PYBIND11_EXPORT AnyValue anyFromPython(pybind11::handle object);

/// The Python object of `value`: toPython() of a JSON-like value, or the held object itself.
/// A foreign object of another runtime is a vorla::TypeError.
PYBIND11_EXPORT pybind11::object anyToPython(const AnyValue& value);

}  // namespace vorla::python
