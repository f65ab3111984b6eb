#pragma once
// The record base. A record is a plain struct deriving from HashableBaseModelIO that
// lists its fields, in declaration order, in a static `fields()`:
//
//     struct VariableIO : HashableBaseModelIO {
//         std::string name;
//         ...
//         static constexpr auto fields() {
//             return std::tuple{requiredField("name", &VariableIO::name), ...};
//         }
//     };
//
// The default member initialiser of a field is its default; a field made with
// `requiredField` must be present when the record is validated from data. From the
// table come: validation and coercion from a dynamic Value with messages that name the
// offending path (`model_validate`), building from another object's attributes
// (`model_validate_attributes`), the dump in field order (`model_dump`), equality and
// the content hash used by the memo caches.
//
// Class options:
//  - undeclared fields retained: declare a member `OrderedMap<std::string, Value> model_extra`
//    (or with AnyValue values); keys that name no field are stored there, and dumped after the
//    fields;
//  - fields of any class: give such a field `OpaqueCodec<T>`; its value is stored unchanged
//    and cannot be read from data.
// A field of type AnyValue (vorla/core/any_value.h) holds values of any kind: JSON-like values
// read from data, or objects of another runtime set by its binding layer.
// A member `void model_post_init(const Value& context)` is called once after validation.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "vorla/core/any_value.h"
#include "vorla/core/errors.h"
#include "vorla/core/hashkey.h"
#include "vorla/core/ordered_map.h"
#include "vorla/core/value.h"

namespace vorla {

/// Base of every record class. Empty: the behaviour comes from the field table.
struct HashableBaseModelIO {};

/// A record that failed validation. It is a value error; the message names the path.
class ValidationError : public ValueError {
public:
    using ValueError::ValueError;
};

/// How strictly data is read.
struct DecodeOptions {
    /// Keys naming no field are an error (otherwise they are ignored), unless the record
    /// retains undeclared fields.
    bool forbidUnknownFields = false;
};

std::string joinPath(std::string_view path, std::string_view key);
std::string indexPath(std::string_view path, std::size_t index);
[[noreturn]] void failValidation(std::string_view path, std::string_view message);
[[noreturn]] void failExpected(std::string_view path, std::string_view expected, const Value& got);

template <class T, class Enable = void>
struct Codec;

template <class T>
concept Record = std::is_base_of_v<HashableBaseModelIO, T> && requires { T::fields(); };

// --- field table ----------------------------------------------------------------------

template <class Owner, class T, class C>
struct FieldDef {
    using type = T;
    using codec = C;
    const char* name;
    T Owner::*member;
    bool required;
};

template <class C = void, class Owner, class T>
constexpr auto field(const char* name, T Owner::*member) {
    using Cd = std::conditional_t<std::is_void_v<C>, Codec<T>, C>;
    return FieldDef<Owner, T, Cd>{name, member, false};
}

template <class C = void, class Owner, class T>
constexpr auto requiredField(const char* name, T Owner::*member) {
    using Cd = std::conditional_t<std::is_void_v<C>, Codec<T>, C>;
    return FieldDef<Owner, T, Cd>{name, member, true};
}

template <class R, class F>
void forEachField(F&& f) {
    std::apply([&](const auto&... def) { (f(def), ...); }, R::fields());
}

/// Names of the declared fields of R, in order.
template <Record R>
std::vector<std::string> fieldNames() {
    std::vector<std::string> names;
    forEachField<R>([&](const auto& def) { names.emplace_back(def.name); });
    return names;
}

// --- generic operations ---------------------------------------------------------------

namespace detail {
template <class C, class T>
void hashWith(Hasher& h, const T& v) {
    if constexpr (requires { C::hash(h, v); }) {
        C::hash(h, v);
    } else {
        hashAppend(h, v);
    }
}
template <class C, class T>
bool equalWith(const T& a, const T& b) {
    if constexpr (requires { C::equal(a, b); }) {
        return C::equal(a, b);
    } else {
        return a == b;
    }
}
// The type of a retained undeclared field's value.
template <class R>
using ExtraValue = typename decltype(R::model_extra)::mapped_type;
template <class R>
concept RetainsExtra = requires { typename ExtraValue<R>; } &&
                       std::same_as<decltype(R::model_extra), OrderedMap<std::string, ExtraValue<R>>>;
template <class R>
void postInit(R& r, const Value& context) {
    if constexpr (requires { r.model_post_init(context); }) r.model_post_init(context);
}
}  // namespace detail

/// Builds R from a map of field values. Missing fields keep their defaults; a missing
/// required field or a value that cannot be coerced is a ValidationError naming the path.
template <Record R>
R model_validate(const Value& data, std::string_view path = {}, const DecodeOptions& options = {}) {
    if (!data.is_object()) failExpected(path, "a map of fields", data);
    R r{};
    std::set<std::string, std::less<>> declared;
    forEachField<R>([&](const auto& def) {
        using C = typename std::decay_t<decltype(def)>::codec;
        declared.emplace(def.name);
        auto it = data.find(def.name);
        if (it != data.end()) {
            r.*def.member = C::decode(*it, joinPath(path, def.name), options);
        } else if (def.required) {
            failValidation(joinPath(path, def.name), "field required");
        }
    });
    for (const auto& [key, value] : data.items()) {
        if (declared.contains(key)) continue;
        if constexpr (detail::RetainsExtra<R>) {
            using E = detail::ExtraValue<R>;
            r.model_extra.insert_or_assign(key, Codec<E>::decode(value, joinPath(path, key), options));
        } else if (options.forbidUnknownFields) {
            failValidation(joinPath(path, key), "unknown field");
        }
    }
    detail::postInit(r, Value::object());
    return r;
}

/// Reads an attribute of another object by name; nullopt when it has none.
using AttributeGetter = std::function<std::optional<Value>(std::string_view)>;

/// Builds R from the attributes of any object, read by the field names and coerced as
/// in model_validate.
template <Record R>
R model_validate_attributes(const AttributeGetter& getattr, std::string_view path = {}) {
    Value data = Value::object();
    forEachField<R>([&](const auto& def) {
        if (auto v = getattr(def.name)) data[def.name] = std::move(*v);
    });
    return model_validate<R>(data, path);
}

/// A map from field name to value, in field order, followed by retained undeclared fields.
template <Record R>
Value model_dump(const R& r) {
    Value out = Value::object();
    forEachField<R>([&](const auto& def) {
        using C = typename std::decay_t<decltype(def)>::codec;
        out[def.name] = C::encode(r.*def.member);
    });
    if constexpr (detail::RetainsExtra<R>) {
        using E = detail::ExtraValue<R>;
        for (const auto& [k, v] : r.model_extra) out[k] = Codec<E>::encode(v);
    }
    return out;
}

/// Records of one class are equal when all their fields are equal.
template <Record R>
bool operator==(const R& a, const R& b) {
    bool equal = true;
    forEachField<R>([&](const auto& def) {
        using C = typename std::decay_t<decltype(def)>::codec;
        equal = equal && detail::equalWith<C>(a.*def.member, b.*def.member);
    });
    if constexpr (detail::RetainsExtra<R>) equal = equal && a.model_extra == b.model_extra;
    return equal;
}

/// Content hash: the class, then every field in order.
template <Record R>
void hashAppend(Hasher& h, const R& r) {
    h.tag('r');
    h.text(typeid(R).name());
    forEachField<R>([&](const auto& def) {
        using C = typename std::decay_t<decltype(def)>::codec;
        detail::hashWith<C>(h, r.*def.member);
    });
    if constexpr (detail::RetainsExtra<R>) hashAppend(h, r.model_extra);
}

// --- codecs ---------------------------------------------------------------------------

template <>
struct Codec<double> {
    static double decode(const Value& v, std::string_view path, const DecodeOptions&);
    static Value encode(double v) { return v; }
};

template <>
struct Codec<std::int64_t> {
    static std::int64_t decode(const Value& v, std::string_view path, const DecodeOptions&);
    static Value encode(std::int64_t v) { return v; }
};

template <>
struct Codec<int> {
    static int decode(const Value& v, std::string_view path, const DecodeOptions&);
    static Value encode(int v) { return v; }
};

template <>
struct Codec<bool> {
    static bool decode(const Value& v, std::string_view path, const DecodeOptions&);
    static Value encode(bool v) { return v; }
};

template <>
struct Codec<std::string> {
    static std::string decode(const Value& v, std::string_view path, const DecodeOptions&);
    static Value encode(const std::string& v) { return v; }
};

template <>
struct Codec<Value> {
    static Value decode(const Value& v, std::string_view, const DecodeOptions&) { return v; }
    static Value encode(const Value& v) { return v; }
};

/// Any JSON-like value reads as itself; a foreign object dumps as null.
template <>
struct Codec<AnyValue> {
    static AnyValue decode(const Value& v, std::string_view, const DecodeOptions&) { return v; }
    static Value encode(const AnyValue& v) { return v.toValue(); }
};

template <class T>
struct Codec<std::vector<T>> {
    static std::vector<T> decode(const Value& v, std::string_view path, const DecodeOptions& o) {
        if (!v.is_array()) failExpected(path, "a list", v);
        std::vector<T> out;
        out.reserve(v.size());
        for (std::size_t i = 0; i < v.size(); ++i) {
            // Numbers are checked inline: long data lists should not build a path per element.
            if constexpr (std::is_same_v<T, double>) {
                if (v[i].is_number()) {
                    out.push_back(v[i].template get<double>());
                    continue;
                }
            } else if constexpr (std::is_same_v<T, std::optional<double>>) {
                if (v[i].is_number()) {
                    out.emplace_back(v[i].template get<double>());
                    continue;
                }
                if (v[i].is_null()) {
                    out.emplace_back(std::nullopt);
                    continue;
                }
            }
            out.push_back(Codec<T>::decode(v[i], indexPath(path, i), o));
        }
        return out;
    }
    static Value encode(const std::vector<T>& v) {
        Value out = Value::array();
        for (const auto& e : v) out.push_back(Codec<T>::encode(e));
        return out;
    }
};

template <class T>
struct Codec<OrderedMap<std::string, T>> {
    static OrderedMap<std::string, T> decode(const Value& v, std::string_view path, const DecodeOptions& o) {
        if (!v.is_object()) failExpected(path, "a map", v);
        OrderedMap<std::string, T> out;
        for (const auto& [k, e] : v.items()) out.insert_or_assign(k, Codec<T>::decode(e, joinPath(path, k), o));
        return out;
    }
    static Value encode(const OrderedMap<std::string, T>& m) {
        Value out = Value::object();
        for (const auto& [k, e] : m) out[k] = Codec<T>::encode(e);
        return out;
    }
};

template <class T>
struct Codec<std::optional<T>> {
    static std::optional<T> decode(const Value& v, std::string_view path, const DecodeOptions& o) {
        if (v.is_null()) return std::nullopt;
        return Codec<T>::decode(v, path, o);
    }
    static Value encode(const std::optional<T>& v) { return v ? Codec<T>::encode(*v) : Value(nullptr); }
};

template <class A, class B>
struct Codec<std::pair<A, B>> {
    static std::pair<A, B> decode(const Value& v, std::string_view path, const DecodeOptions& o) {
        if (!v.is_array() || v.size() != 2) failExpected(path, "a pair", v);
        return {Codec<A>::decode(v[0], indexPath(path, 0), o), Codec<B>::decode(v[1], indexPath(path, 1), o)};
    }
    static Value encode(const std::pair<A, B>& p) {
        return Value::array({Codec<A>::encode(p.first), Codec<B>::encode(p.second)});
    }
};

template <Record R>
struct Codec<R> {
    static R decode(const Value& v, std::string_view path, const DecodeOptions& o) {
        return model_validate<R>(v, path, o);
    }
    static Value encode(const R& r) { return model_dump(r); }
};

/// A record held by shared pointer (shared with other holders, never copied): read and
/// dumped as the record, compared and hashed by content.
template <Record R>
struct SharedRecordCodec {
    static std::shared_ptr<R> decode(const Value& v, std::string_view path, const DecodeOptions& o) {
        return std::make_shared<R>(model_validate<R>(v, path, o));
    }
    static Value encode(const std::shared_ptr<R>& p) { return p ? model_dump(*p) : Value(nullptr); }
    static bool equal(const std::shared_ptr<R>& a, const std::shared_ptr<R>& b) {
        return a == b || (a && b && *a == *b);
    }
    static void hash(Hasher& h, const std::shared_ptr<R>& p) { hashAppend(h, p); }
};

/// A field of any class: stored unchanged, compared with ==, hashed by its own
/// hashAppend when it has one (else by address), dumped as null, never read from data.
template <class T>
struct OpaqueCodec {
    static T decode(const Value&, std::string_view path, const DecodeOptions&) {
        failValidation(path, "this field holds an object and cannot be read from data");
    }
    static Value encode(const T&) { return nullptr; }
    static void hash(Hasher& h, const T& v) {
        if constexpr (requires { hashAppend(h, v); }) {
            hashAppend(h, v);
        } else {
            h.tag('@');
            h.u64(reinterpret_cast<std::uintptr_t>(&v));
        }
    }
};

}  // namespace vorla
