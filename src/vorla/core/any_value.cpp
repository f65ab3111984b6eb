#include "vorla/core/any_value.h"

#include <cstdint>

namespace vorla {

void ForeignObject::appendKey(Hasher& h) const {
    h.tag('@');
    h.u64(reinterpret_cast<std::uintptr_t>(identity()));
}

AnyValue::AnyValue(std::shared_ptr<const ForeignObject> object) {
    if (object) content_.emplace<1>(std::move(object));
}

const std::shared_ptr<const ForeignObject>& AnyValue::foreign() const noexcept {
    static const std::shared_ptr<const ForeignObject> none;
    const auto* object = std::get_if<1>(&content_);
    return object ? *object : none;
}

Value AnyValue::toValue() const {
    const Value* v = value();
    return v ? *v : Value(nullptr);
}

bool operator==(const AnyValue& a, const AnyValue& b) {
    if (a.isForeign() != b.isForeign()) return false;
    if (a.isForeign()) return a.foreign()->equals(*b.foreign());
    return *a.value() == *b.value();
}

void hashAppend(Hasher& h, const AnyValue& v) {
    if (const Value* value = v.value()) {
        hashAppend(h, *value);
        return;
    }
    v.foreign()->appendKey(h);
}

std::string describeValue(const AnyValue& v) {
    if (const Value* value = v.value()) return describeValue(*value);
    return "an object of type " + v.foreign()->typeName();
}

}  // namespace vorla
