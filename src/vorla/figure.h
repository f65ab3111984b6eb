#pragma once
// The cosmetic settings of one density plot, handed to the console's plotting script as
// "props". The script reads the fields by name and calls apply(fig, ax, *, show=True),
// which the Python binding provides (vorla/python/figure_bindings.h): applying needs the
// plotting library, so this record itself holds data only.

#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "vorla/core/any_value.h"
#include "vorla/core/ordered_map.h"
#include "vorla/core/record.h"
#include "vorla/core/value.h"

namespace vorla {

/// Axis labels, title, the switches and arguments of grid, legend and tight layout, and
/// the six legend texts of a distribution-prediction plot. Every field has a default, so
/// model_validate(Value::object()) gives a usable record. Named fields that are not
/// declared are kept in model_extra and read by name like declared ones.
///
/// The argument fields and the undeclared fields hold values of any kind (AnyValue: JSON-like
/// values, or the console's own objects, such as a matplotlib Line2D, held by reference) and
/// are passed on to the plotting library unchanged: `*_args` as positional arguments in their
/// order, `*_kwargs` as named arguments. Equality and the content hash take JSON-like values
/// by content and the console's objects as Python compares them (hashable ones by == and
/// hash(), others by identity); the dump writes such an object as null. The label fields
/// name the elements of a KOVRAConditionalResult plot: "unconditional" is its
/// unconditioning, "conditional" its conditioning; pdf the density curve, bounds the 95%
/// band, mean the 50% quantile.
struct FigureProperties : HashableBaseModelIO {
    std::string xlabel;  ///< label of the x axis
    std::string ylabel;  ///< label of the y axis
    std::string title;   ///< title of the axes
    bool legend = true;  ///< whether apply() calls the legend operation
    std::vector<AnyValue> legend_args;
    OrderedMap<std::string, AnyValue> legend_kwargs;
    bool grid = true;  ///< whether apply() calls the grid operation
    std::vector<AnyValue> grid_args;
    OrderedMap<std::string, AnyValue> grid_kwargs;
    bool tight_layout = true;  ///< whether apply() calls the figure's tight layout
    OrderedMap<std::string, AnyValue> tight_layout_kwargs;
    std::string label_unconditional_pdf;
    std::string label_unconditional_bounds;
    std::string label_unconditional_mean;
    std::string label_conditional_pdf;
    std::string label_conditional_bounds;
    std::string label_conditional_mean;

    /// Undeclared named fields given at construction, in the order given.
    OrderedMap<std::string, AnyValue> model_extra;

    static constexpr auto fields() {
        using F = FigureProperties;
        return std::tuple{field("xlabel", &F::xlabel),
                          field("ylabel", &F::ylabel),
                          field("title", &F::title),
                          field("legend", &F::legend),
                          field("legend_args", &F::legend_args),
                          field("legend_kwargs", &F::legend_kwargs),
                          field("grid", &F::grid),
                          field("grid_args", &F::grid_args),
                          field("grid_kwargs", &F::grid_kwargs),
                          field("tight_layout", &F::tight_layout),
                          field("tight_layout_kwargs", &F::tight_layout_kwargs),
                          field("label_unconditional_pdf", &F::label_unconditional_pdf),
                          field("label_unconditional_bounds", &F::label_unconditional_bounds),
                          field("label_unconditional_mean", &F::label_unconditional_mean),
                          field("label_conditional_pdf", &F::label_conditional_pdf),
                          field("label_conditional_bounds", &F::label_conditional_bounds),
                          field("label_conditional_mean", &F::label_conditional_mean)};
    }

    /// The field `name`, declared or undeclared, in its dump form (argument lists as lists,
    /// argument maps as maps, objects of the console as null). Throws AttributeError
    /// "'FigureProperties' object has no attribute '<name>'" for any other name.
    Value get(std::string_view name) const;
};

}  // namespace vorla
