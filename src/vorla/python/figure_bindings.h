#pragma once
// FigureProperties in the console. No Python types here.
//
// Python sees the record as vorla.figure.FigureProperties (defined by the flat built-in
// module "_vorla_figure"): every field, declared or undeclared, is a read-only attribute
// of its own name (argument lists as tuples, argument maps as dicts), and
//     apply(fig, ax, *, show=True)
// sets ax's x label, y label and title, then calls ax.grid(*grid_args, **grid_kwargs) if
// grid, ax.legend(*legend_args, **legend_kwargs) if legend, fig.tight_layout(
// **tight_layout_kwargs) if tight_layout, and fig.show() if show, in this order. Every call
// gets a fresh tuple and dict of the arguments, so the record never changes; a failure of the
// plotting library reaches the caller unchanged and stops the later steps. Wrong arguments
// (fig or ax missing, show given by position, an unknown name) raise TypeError before any
// step.
//
// FigureProperties(**fields) builds a record. The argument fields (a tuple or list for
// *_args, a dict with text keys for *_kwargs) and undeclared fields hold any Python object,
// kept by reference and handed to the plotting library as the very same object (tuples stay
// tuples); the text and boolean fields take str and bool, anything else raises ValueError.
// Records with equal fields are equal (==) and hash alike; a hashable object in them (a
// tuple, a Line2D) counts by == and hash(), an unhashable one (a list, a dict) by identity.

namespace vorla::python {

/// Registers the console converter of std::shared_ptr<FigureProperties> and
/// std::shared_ptr<const FigureProperties> (see NamespaceValue::shared): the pushed record is
/// the Python object above, shared with C++, not copied. Call it before the first push;
/// calling it again changes nothing. Needs no running Python.
void registerFigureBindings();

}  // namespace vorla::python
