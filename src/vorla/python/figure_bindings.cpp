// The flat built-in module "_vorla_figure": FigureProperties for the console. The dotted
// module "vorla.figure" (figure.py, compiled in) re-exports it under its public name.
#include "vorla/python/figure_bindings.h"

#include <pybind11/embed.h>

#include <memory>
#include <string>
#include <utility>

#include "vorla/core/errors.h"
#include "vorla/figure.h"
#include "vorla/python/value_conversion.h"

namespace py = pybind11;

namespace vorla::python {
namespace {

// Python -> JSON-like value, for the fields given at construction. Bool is tested before
// int because Python's bool is an int.
Value fromPython(py::handle object) {
    if (object.is_none()) return nullptr;
    if (py::isinstance<py::bool_>(object)) return object.cast<bool>();
    if (py::isinstance<py::int_>(object)) {
        try {
            return object.cast<std::int64_t>();
        } catch (const py::cast_error&) {
            return object.cast<std::uint64_t>();  // beyond int64; larger ones raise below
        }
    }
    if (py::isinstance<py::float_>(object)) return object.cast<double>();
    if (py::isinstance<py::str>(object)) return object.cast<std::string>();
    if (py::isinstance<py::list>(object) || py::isinstance<py::tuple>(object)) {
        Value array = Value::array();
        for (py::handle item : object) array.push_back(fromPython(item));
        return array;
    }
    if (py::isinstance<py::dict>(object)) {
        Value map = Value::object();
        for (auto [key, item] : object.cast<py::dict>()) {
            if (!py::isinstance<py::str>(key)) {
                throw TypeError("FigureProperties: argument names must be texts, not " +
                                std::string(py::str(py::repr(key))));
            }
            map[key.cast<std::string>()] = fromPython(item);
        }
        return map;
    }
    throw TypeError("FigureProperties: cannot hold a value of type " +
                    std::string(py::str(py::type::of(object).attr("__name__"))));
}

py::object fieldToPython(const std::string& text) {
    return py::str(text);
}
py::object fieldToPython(bool flag) {
    return py::bool_(flag);
}
py::object fieldToPython(const std::vector<Value>& args) {
    py::tuple tuple(args.size());
    for (std::size_t i = 0; i < args.size(); ++i) tuple[i] = toPython(args[i]);
    return tuple;
}
py::object fieldToPython(const OrderedMap<std::string, Value>& kwargs) {
    py::dict dict;
    for (const auto& [name, value] : kwargs) dict[py::str(name)] = toPython(value);
    return dict;
}

std::shared_ptr<FigureProperties> construct(const py::kwargs& fields) {
    Value data = Value::object();
    for (auto [name, value] : fields) data[name.cast<std::string>()] = fromPython(value);
    return std::make_shared<FigureProperties>(model_validate<FigureProperties>(data));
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
    forEachField<FigureProperties>([&](const auto& def) {
        parts.append(py::str("{}={!r}").format(def.name, fieldToPython(p.*def.member)));
    });
    for (const auto& [name, value] : p.model_extra)
        parts.append(py::str("{}={!r}").format(name, toPython(value)));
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
        return vp::toPython(p.get(name));
    });
    cls.def("__dir__", [](py::object self) {
        py::list names = py::module_::import("builtins").attr("object").attr("__dir__")(self);
        for (const auto& [name, value] : self.cast<const FigureProperties&>().model_extra) names.append(name);
        return names;
    });
    cls.def(
        "model_dump", [](const FigureProperties& p) { return vp::toPython(vorla::model_dump(p)); },
        "The fields, declared then undeclared, as a dict.");
    cls.def("__repr__", &vp::represent);
    cls.def("apply", &vp::apply, py::arg("fig"), py::arg("ax"), py::kw_only(), py::arg("show") = true,
            "Apply the properties to the figure and axes.");
}
