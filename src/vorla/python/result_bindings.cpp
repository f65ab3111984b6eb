// The flat built-in module "_vorla_results": the distribution model's prediction records for
// the console, bound read-only from their field tables, so the names and their order are the
// records' own.
#include "vorla/python/result_bindings.h"

#include <pybind11/embed.h>
#include <pybind11/numpy.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "vorla/core/errors.h"
#include "vorla/models/kovra/records.h"
#include "vorla/python/value_conversion.h"
#include "vorla/stats/distribution.h"

namespace py = pybind11;

namespace vorla::python {
namespace {

using models::ContinuousDistribution;
using models::DistributionResult;
using models::KOVRAConditionalResult;

double number(py::handle value, std::string_view what) {
    // pybind11's conversion takes floats, ints and numpy scalars, never a text.
    try {
        return value.cast<double>();
    } catch (const py::cast_error&) {
        throw TypeError(std::string(what) + " must be a number, not " +
                        std::string(py::str(py::type::of(value).attr("__name__"))));
    }
}

// The shapes by position and then by name, "loc" and "scale" by name, as scipy.stats'
// methods take them.
stats::Distribution bindArguments(const ContinuousDistribution& rv, const py::args& args,
                                  const py::kwargs& kwargs) {
    const std::span<const std::string_view> names = stats::shapeNames(rv.family());
    std::vector<double> shapes;
    for (py::handle arg : args) shapes.push_back(number(arg, "a shape argument"));
    std::vector<std::optional<double>> byName(names.size());
    OrderedMap<std::string, double> keywords;
    for (auto [key, value] : kwargs) {
        const std::string name = key.cast<std::string>();
        const auto found = std::find(names.begin(), names.end(), name);
        if (found == names.end()) {
            keywords.insert_or_assign(name, number(value, name));
            continue;
        }
        const auto i = static_cast<std::size_t>(found - names.begin());
        if (i < shapes.size())
            throw TypeError(std::string(rv.name()) + " got multiple values for argument '" + name + "'");
        byName[i] = number(value, name);
    }
    for (std::size_t i = shapes.size(); i < names.size() && byName[i]; ++i) shapes.push_back(*byName[i]);
    for (std::size_t i = shapes.size(); i < names.size(); ++i) {
        if (byName[i]) {
            throw TypeError(std::string(rv.name()) + " missing shape argument '" +
                            std::string(names[shapes.size()]) + "'");
        }
    }
    return rv.bind(shapes, keywords);
}

using PointFunction = std::function<double(const stats::Distribution&, double)>;

// A number gives a float; anything else numpy can read as numbers gives an array of its shape.
py::object evaluate(const ContinuousDistribution& rv, const PointFunction& f, const py::object& x,
                    const py::args& args, const py::kwargs& kwargs) {
    const stats::Distribution distribution = bindArguments(rv, args, kwargs);
    if (py::isinstance<py::float_>(x) || py::isinstance<py::int_>(x))
        return py::float_(f(distribution, number(x, "x")));
    using Array = py::array_t<double, py::array::c_style | py::array::forcecast>;
    Array points = Array::ensure(x);
    if (!points) {
        PyErr_Clear();
        throw TypeError("the points must be numbers, not " +
                        std::string(py::str(py::type::of(x).attr("__name__"))));
    }
    if (points.ndim() == 0) return py::float_(f(distribution, *points.data()));
    Array values(std::vector<py::ssize_t>(points.shape(), points.shape() + points.ndim()));
    const double* in = points.data();
    double* out = values.mutable_data();
    for (py::ssize_t i = 0; i < points.size(); ++i) out[i] = f(distribution, in[i]);
    return values;
}

using DistributionClass = py::class_<ContinuousDistribution, std::shared_ptr<ContinuousDistribution>>;
using PointMethod = double (stats::Distribution::*)(double) const noexcept;

// Binds rv.<name>(<point>, *args, **kwargs): `method` of the distribution the arguments give.
template <PointMethod method>
void definePointFunction(DistributionClass& rv, const char* name, const char* point, const char* doc) {
    rv.def(
        name,
        [](const ContinuousDistribution& d, const py::object& x, const py::args& args, const py::kwargs& kwargs) {
            return evaluate(
                d, [](const stats::Distribution& bound, double v) { return (bound.*method)(v); }, x, args, kwargs);
        },
        py::arg(point), doc);
}

template <class T>
py::list listOf(const std::vector<T>& values) {
    py::list list;
    for (const T& value : values) list.append(py::cast(value));
    return list;
}

py::dict dictOf(const OrderedMap<std::string, double>& values) {
    py::dict dict;
    for (const auto& [name, value] : values) dict[py::str(name)] = py::float_(value);
    return dict;
}

// A field as Python shows it. A nested record or distribution is the object itself, sharing
// ownership with the record that holds it; `args` is a tuple, as a scipy distribution's shape
// arguments are.
template <class R, class M>
py::object fieldObject(const std::shared_ptr<R>& owner, std::string_view name, const M& value) {
    if constexpr (std::is_same_v<M, DistributionResult> || std::is_same_v<M, ContinuousDistribution>) {
        return py::cast(std::shared_ptr<M>(owner, const_cast<M*>(&value)));
    } else if constexpr (std::is_same_v<M, std::vector<double>>) {
        if (name == "args") return py::tuple(listOf(value));
        return listOf(value);
    } else if constexpr (std::is_same_v<M, std::vector<std::string>>) {
        return listOf(value);
    } else if constexpr (std::is_same_v<M, OrderedMap<std::string, double>>) {
        return dictOf(value);
    } else {
        static_assert(std::is_same_v<M, double>, "a field type without a Python view");
        return py::float_(value);
    }
}

template <class R>
py::dict dump(const std::shared_ptr<R>& record) {
    py::dict fields;
    forEachField<R>([&](const auto& def) {
        const auto& value = (*record).*def.member;
        using M = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<M, DistributionResult>) {
            fields[def.name] = dump(std::shared_ptr<M>(record, const_cast<M*>(&value)));
        } else {
            fields[def.name] = fieldObject(record, def.name, value);
        }
    });
    return fields;
}

template <class R>
void bindFields(py::class_<R, std::shared_ptr<R>>& cls) {
    forEachField<R>([&](const auto& def) {
        cls.def_property_readonly(def.name,
                                  [name = def.name, member = def.member](const std::shared_ptr<R>& self) {
                                      return fieldObject(self, name, (*self).*member);
                                  });
    });
    cls.def(
        "model_dump", [](const std::shared_ptr<R>& self) { return dump(self); },
        "The fields in their order, as a dict; nested records as dicts.");
}

py::str representDistribution(const ContinuousDistribution& rv) {
    return py::str("<ContinuousDistribution {!r}>").format(std::string(rv.name()));
}

py::str representResult(const std::shared_ptr<DistributionResult>& r) {
    return py::str(
               "DistributionResult(rv={}, args={!r}, kwargs={!r}, lb={!r}, ub={!r}, mean={!r}, "
               "{} grid points)")
        .format(representDistribution(r->rv), py::tuple(listOf(r->args)), dictOf(r->kwargs), r->lb, r->ub,
                r->mean, r->y.size());
}

py::str representConditional(const std::shared_ptr<KOVRAConditionalResult>& r) {
    return py::str("KOVRAConditionalResult(conditioned_values={!r}, predicted_variables={!r})")
        .format(dictOf(r->conditioned_values), listOf(r->predicted_variables));
}

}  // namespace

void registerResultBindings() {
    registerSharedObjectConverter<KOVRAConditionalResult>("_vorla_results");
    registerSharedObjectConverter<DistributionResult>("_vorla_results");
}

}  // namespace vorla::python

PYBIND11_EMBEDDED_MODULE(_vorla_results, m) {
    namespace vp = vorla::python;
    using vorla::models::ContinuousDistribution;
    using vorla::models::DistributionResult;
    using vorla::models::KOVRAConditionalResult;
    using vorla::stats::Distribution;
    m.doc() = "The distribution model's prediction records, as the console reads them.";

    vp::DistributionClass rv(m, "ContinuousDistribution");
    rv.doc() = "A continuous distribution family evaluated as scipy.stats evaluates it.";
    rv.def_property_readonly("name", [](const ContinuousDistribution& d) { return std::string(d.name()); });
    vp::definePointFunction<&Distribution::pdf>(rv, "pdf", "x",
                                                "Probability density at x, given the shapes, then loc and scale.");
    vp::definePointFunction<&Distribution::cdf>(rv, "cdf", "x",
                                                "Cumulative probability at x, given the shapes, then loc and scale.");
    vp::definePointFunction<&Distribution::ppf>(rv, "ppf", "q",
                                                "Quantile at probability q, given the shapes, then loc and scale.");
    rv.def("__repr__", &vp::representDistribution);

    py::class_<DistributionResult, std::shared_ptr<DistributionResult>> result(m, "DistributionResult");
    result.doc() = std::string(DistributionResult::doc);
    vp::bindFields(result);
    result.def_property_readonly("exclude", [](const DistributionResult& r) {
        py::set names;
        for (const std::string& name : r.exclude()) names.add(py::str(name));
        return names;
    });
    result.def("__repr__", &vp::representResult);

    py::class_<KOVRAConditionalResult, std::shared_ptr<KOVRAConditionalResult>> conditional(
        m, "KOVRAConditionalResult");
    vp::bindFields(conditional);
    conditional.def("__repr__", &vp::representConditional);
}
