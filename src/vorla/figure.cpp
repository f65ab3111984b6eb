/*
 * Looks up a plot setting by its run-time name, declared fields first and then the extras, and
 * returns it as a Value.
 */
#include "vorla/figure.h"

#include <optional>
#include <type_traits>

#include "vorla/core/errors.h"

namespace vorla {

Value FigureProperties::get(std::string_view name) const {
    std::optional<Value> found;
    forEachField<FigureProperties>([&](const auto& def) {
        using C = typename std::decay_t<decltype(def)>::codec;
        // Fields differ in type, so the matching one is encoded by its own codec; the others are
        // never encoded.
        if (!found && name == def.name) found = C::encode(this->*def.member);
    });
    if (found) return *found;
    // A declared field hides an extra of the same name.
    if (const AnyValue* extra = model_extra.find(std::string(name))) return extra->toValue();
    throw AttributeError("'FigureProperties' object has no attribute '" + std::string(name) + "'");
}

}  // namespace vorla
