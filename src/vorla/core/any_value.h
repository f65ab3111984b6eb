#pragma once
// "Any value" in the widest sense: a JSON-like Value, or an object of another runtime (a
// Python object, say) that C++ holds by reference without knowing its type. Records use it
// for fields that pass values of any kind on unchanged (FigureProperties' argument fields).

#include <memory>
#include <string>
#include <variant>

#include "vorla/core/hashkey.h"
#include "vorla/core/value.h"

namespace vorla {

/// An object of another runtime, held by reference. The runtime's binding layer implements
/// it (vorla/python for Python objects) and releases its reference when the last holder
/// goes; C++ code never looks inside.
class ForeignObject {
public:
    virtual ~ForeignObject() = default;
    /// The name of the object's type in its runtime, for messages ("Line2D").
    virtual std::string typeName() const = 0;
    /// The object's identity in its runtime: references to one object give one address.
    virtual const void* identity() const noexcept = 0;
    /// Equality in the runtime's own terms where the runtime makes it safe; by default (and
    /// for objects whose content may change) the same object only.
    virtual bool equals(const ForeignObject& other) const { return identity() == other.identity(); }
    /// Appends the content key; must agree with equals(): equal objects, equal keys. By
    /// default the identity.
    virtual void appendKey(Hasher& h) const;
};

/// A value of any kind: a JSON-like Value, or a foreign object.
///
/// A Value compares, hashes and dumps by content, exactly as a Value field does. A foreign
/// object compares and hashes as its runtime's binding says (ForeignObject::equals and
/// appendKey: by identity unless the runtime can vouch that the content cannot change), dumps
/// as null (data cannot hold it) and never equals a Value.
class AnyValue {
public:
    /// Null.
    AnyValue() = default;
    AnyValue(Value value) : content_(std::in_place_index<0>, std::move(value)) {}
    /// A foreign object; a null pointer gives null.
    AnyValue(std::shared_ptr<const ForeignObject> object);

    bool isForeign() const noexcept { return content_.index() == 1; }
    /// The JSON-like value, or nullptr for a foreign object.
    const Value* value() const noexcept { return std::get_if<0>(&content_); }
    /// The foreign object, or null for a JSON-like value.
    const std::shared_ptr<const ForeignObject>& foreign() const noexcept;

    /// The dump form: the value, or null for a foreign object.
    Value toValue() const;

    friend bool operator==(const AnyValue& a, const AnyValue& b);

private:
    std::variant<Value, std::shared_ptr<const ForeignObject>> content_;
};

/// Content hash: a Value as hashAppend(Hasher&, const Value&) hashes it (so a record's key
/// does not change when a Value field becomes an AnyValue field); a foreign object by identity.
void hashAppend(Hasher& h, const AnyValue& v);

/// describeValue() of the Value, or "an object of type <name>" for a foreign object.
std::string describeValue(const AnyValue& v);

}  // namespace vorla
