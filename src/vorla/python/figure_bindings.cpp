// The flat built-in module "_vorla_figure": FigureProperties for the console. The dotted
// module "vorla.figure" (figure.py, compiled in) re-exports it under its public name.
#include "vorla/python/figure_bindings.h"

#include <pybind11/embed.h>

#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "vorla/core/errors.h"
#include "vorla/figure.h"
#include "vorla/python/python_object.h"
#include "vorla/python/value_conversion.h"

namespace py = pybind11;

namespace vorla::python {
namespace {

// Python -> a field's C++ type. The argument fields keep their elements and values as they are
// (anyFromPython: the very objects, tuples as tuples); a list is taken for a tuple. The text and
// boolean fields take what the record base takes from data.
template <class T>
T fieldFromPython(py::handle object, const std::string& path) {
    if constexpr (std::is_same_v<T, std::vector<AnyValue>>) {
        if (py::isinstance<py::tuple>(object) || py::isinstance<py::list>(object)) {
            T items;
            for (py::handle item : object) items.push_back(anyFromPython(item));
            return items;
        }
    } else if constexpr (std::is_same_v<T, OrderedMap<std::string, AnyValue>>) {
        if (py::isinstance<py::dict>(object)) {
            T map;
            for (auto [key, item] : object.cast<py::dict>()) {
                if (!py::isinstance<py::str>(key)) {
                    throw TypeError("FigureProperties: argument names must be texts, not " +
                                    std::string(py::str(py::repr(key))));
                }
                map.insert_or_assign(key.template cast<std::string>(), anyFromPython(item));
            }
            return map;
        }
    }
    const AnyValue value = anyFromPython(object);
    if (const Value* json = value.value()) return Codec<T>::decode(*json, path, {});
    failValidation(path, "cannot take " + describeValue(value));
}

py::object fieldToPython(const std::string& text) {
    return py::str(text);
}
py::object fieldToPython(bool flag) {
    return py::bool_(flag);
}
py::object fieldToPython(const std::vector<AnyValue>& args) {
    py::tuple tuple(args.size());
    for (std::size_t i = 0; i < args.size(); ++i) tuple[i] = anyToPython(args[i]);
    return tuple;
}
py::object fieldToPython(const OrderedMap<std::string, AnyValue>& kwargs) {
    py::dict dict;
    for (const auto& [name, value] : kwargs) dict[py::str(name)] = anyToPython(value);
    return dict;
}

std::shared_ptr<FigureProperties> construct(const py::kwargs& fields) {
    auto p = std::make_shared<FigureProperties>();
    for (auto [key, value] : fields) {
        const std::string name = key.cast<std::string>();
        bool declared = false;
        forEachField<FigureProperties>([&](const auto& def) {
            if (declared || name != def.name) return;
            declared = true;
            using T = typename std::decay_t<decltype(def)>::type;
            p.get()->*def.member = fieldFromPython<T>(value, name);
        });
        if (!declared) p->model_extra.insert_or_assign(name, anyFromPython(value));
    }
    return p;
}

// The fields, declared then undeclared, as the attributes show them.
py::dict dump(const FigureProperties& p) {
    py::dict fields;
    forEachField<FigureProperties>(
        [&](const auto& def) { fields[py::str(def.name)] = fieldToPython(p.*def.member); });
    for (const auto& [name, value] : p.model_extra) fields[py::str(name)] = anyToPython(value);
    return fields;
}

// The steps of apply(), in their fixed order. Each call receives a new tuple and dict, so
// the library may keep or change what it is given without touching the record.
void apply(const FigureProperties& p, const py::object& fig, const py::object& ax, bool show) {
    ax.attr("set_xlabel")(p.xlabel);
    ax.attr("set_ylabel")(p.ylabel);
    ax.attr("set_title")(p.title);
    if (p.grid) {
        ax.attr("grid")(*fieldToPython(p.grid_args), **fieldToPython(p.grid_kwargs));
    }
    if (p.legend) {
        ax.attr("legend")(*fieldToPython(p.legend_args), **fieldToPython(p.legend_kwargs));
    }
    if (p.tight_layout) {
        const py::object kwargs = fieldToPython(p.tight_layout_kwargs);
        fig.attr("tight_layout")(**kwargs);
        // Kept on the figure so that the figure window's canvas lays the figure out again when
        // it is resized (ui/plenwin.py): a figure tab is smaller than the figure's own size,
        // and the layout made here would clip the axis labels. (The call above unpacked the
        // dict, so it is still the figure's own.) An object that takes no attributes is simply
        // not laid out again.
        if (PyObject_SetAttrString(fig.ptr(), "_vorla_tight_layout_kwargs", kwargs.ptr()) != 0) PyErr_Clear();
    }
    if (show) fig.attr("show")();
}

py::str represent(const FigureProperties& p) {
    py::list parts;
    for (auto [name, value] : dump(p)) parts.append(py::str("{}={!r}").format(name, value));
    return py::str("FigureProperties({})").format(py::str(", ").attr("join")(parts));
}

}  // namespace

void registerFigureBindings() {
    registerSharedObjectConverter<FigureProperties>("_vorla_figure");
}

}  // namespace vorla::python

PYBIND11_EMBEDDED_MODULE(_vorla_figure, m) {
    using vorla::FigureProperties;
    namespace vp = vorla::python;
    py::class_<FigureProperties, std::shared_ptr<FigureProperties>> cls(m, "FigureProperties");
    cls.attr("__module__") = "vorla.figure";
    cls.def(py::init(&vp::construct));
    vorla::forEachField<FigureProperties>([&](const auto& def) {
        cls.def_property_readonly(def.name, [member = def.member](const FigureProperties& p) {
            return vp::fieldToPython(p.*member);
        });
    });
    cls.def("__getattr__", [](const FigureProperties& p, const std::string& name) {
        // Reached only for names that are no declared field or other attribute.
        if (const vorla::AnyValue* extra = p.model_extra.find(name)) return vp::anyToPython(*extra);
        return vp::toPython(p.get(name));  // raises AttributeError
    });
    cls.def("__dir__", [](py::object self) {
        py::list names = py::module_::import("builtins").attr("object").attr("__dir__")(self);
        for (const auto& [name, value] : self.cast<const FigureProperties&>().model_extra) names.append(name);
        return names;
    });
    cls.def("model_dump", &vp::dump, "The fields, declared then undeclared, as a dict.");
    // Records are values: equal fields make equal records (the console's objects in the argument
    // fields by identity, see FigureProperties), and equal records hash alike.
    cls.def("__eq__", [](const FigureProperties& p, const py::object& other) -> py::object {
        if (!py::isinstance<FigureProperties>(other))
            return py::reinterpret_borrow<py::object>(Py_NotImplemented);
        return py::bool_(p == other.cast<const FigureProperties&>());
    });
    cls.def("__hash__",
            [](const FigureProperties& p) { return static_cast<Py_ssize_t>(vorla::hashkey(p).low); });
    cls.def("__repr__", &vp::represent);
    cls.def("apply", &vp::apply, py::arg("fig"), py::arg("ax"), py::kw_only(), py::arg("show") = true,
            "Apply the properties to the figure and axes.");
}
