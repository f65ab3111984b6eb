#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "vorla/core/record.h"

namespace vorla {
namespace {

struct Inner : HashableBaseModelIO {
    std::string label;
    double weight = 1.5;
    static constexpr auto fields() {
        return std::tuple{requiredField("label", &Inner::label), field("weight", &Inner::weight)};
    }
};

struct Outer : HashableBaseModelIO {
    std::int64_t count = 0;
    std::vector<double> values;
    OrderedMap<std::string, Inner> parts;
    std::optional<std::string> note;
    Inner main{.label = "default"};
    int postInits = 0;

    void model_post_init(const Value&) { ++postInits; }

    static constexpr auto fields() {
        return std::tuple{requiredField("count", &Outer::count), field("values", &Outer::values),
                          field("parts", &Outer::parts), field("note", &Outer::note), field("main", &Outer::main)};
    }
};

struct Loose : HashableBaseModelIO {
    std::string title = "t";
    OrderedMap<std::string, Value> model_extra;
    static constexpr auto fields() { return std::tuple{field("title", &Loose::title)}; }
};

struct Thing {
    int id;
    friend bool operator==(const Thing&, const Thing&) = default;
};

struct HoldsAnything : HashableBaseModelIO {
    std::shared_ptr<const Thing> thing;
    double x = 0;
    static constexpr auto fields() {
        return std::tuple{field<OpaqueCodec<std::shared_ptr<const Thing>>>("thing", &HoldsAnything::thing),
                          field("x", &HoldsAnything::x)};
    }
};

struct SharesInner : HashableBaseModelIO {
    std::shared_ptr<Inner> shared;
    static constexpr auto fields() {
        return std::tuple{field<SharedRecordCodec<Inner>>("shared", &SharesInner::shared)};
    }
};

TEST(Record, ValidatesCoercesAndKeepsDefaults) {
    const Value data = Value::parse(R"({"count": 3.0, "values": [1, 2.5], "parts": {"b": {"label": "B"},
                                        "a": {"label": "A", "weight": 2}}})");
    const Outer r = model_validate<Outer>(data);
    EXPECT_EQ(r.count, 3);  // a float with an integral value is an integer
    EXPECT_EQ(r.values, (std::vector<double>{1.0, 2.5}));
    EXPECT_EQ(r.parts.keys(), (std::vector<std::string>{"b", "a"}));
    EXPECT_DOUBLE_EQ(r.parts.at("b").weight, 1.5);
    EXPECT_DOUBLE_EQ(r.parts.at("a").weight, 2.0);
    EXPECT_FALSE(r.note.has_value());
    EXPECT_EQ(r.main.label, "default");
    EXPECT_EQ(r.postInits, 1);
}

TEST(Record, DefaultsAreOwnedPerRecord) {
    Outer a = model_validate<Outer>(Value{{"count", 1}});
    Outer b = model_validate<Outer>(Value{{"count", 1}});
    a.values.push_back(7);
    a.parts.insert_or_assign("x", Inner{.label = "x"});
    EXPECT_TRUE(b.values.empty());
    EXPECT_TRUE(b.parts.empty());
}

TEST(Record, FailuresNameTheOffendingPath) {
    struct Case {
        const char* json;
        const char* message;
    };
    const Case cases[] = {
        {R"({})", "count: field required"},
        {R"({"count": 2.5})", "count: expected an integer, got a number (2.5)"},
        {R"({"count": "3"})", "count: expected an integer, got a text (\"3\")"},
        {R"({"count": 1, "values": [1, "x"]})", "values[1]: expected a number, got a text (\"x\")"},
        {R"({"count": 1, "parts": {"p": {"weight": 1}}})", "parts.p.label: field required"},
        {R"({"count": 1, "main": [1]})", "main: expected a map of fields, got a list ([1])"},
        {R"([1])", "expected a map of fields, got a list ([1])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        try {
            (void)model_validate<Outer>(Value::parse(c.json));
            ADD_FAILURE() << "no error";
        } catch (const ValidationError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
            EXPECT_STREQ(e.kindName(), "ValueError");
        }
    }
}

TEST(Record, UnknownFieldsIgnoredForbiddenOrRetained) {
    const Value data = Value::parse(R"({"count": 1, "colour": "red"})");
    EXPECT_NO_THROW((void)model_validate<Outer>(data));
    EXPECT_THROW((void)model_validate<Outer>(data, {}, DecodeOptions{.forbidUnknownFields = true}), ValidationError);

    const Loose loose = model_validate<Loose>(Value::parse(R"({"xlabel": "su", "title": "T", "legend": true})"),
                                              {}, DecodeOptions{.forbidUnknownFields = true});
    EXPECT_EQ(loose.title, "T");
    EXPECT_EQ(loose.model_extra.at("xlabel"), "su");
    EXPECT_EQ(model_dump(loose).dump(), R"({"title":"T","xlabel":"su","legend":true})");
}

TEST(Record, DumpFollowsFieldOrder) {
    Outer r = model_validate<Outer>(Value::parse(R"({"note": "n", "count": 2})"));
    EXPECT_EQ(model_dump(r).dump(),
              R"({"count":2,"values":[],"parts":{},"note":"n","main":{"label":"default","weight":1.5}})");
}

TEST(Record, BuildsFromAttributesOfAnotherObject) {
    const OrderedMap<std::string, Value> attributes{{"count", 4}, {"values", Value::array({1, 2})}, {"other", 9}};
    const Outer r = model_validate_attributes<Outer>([&](std::string_view name) -> std::optional<Value> {
        if (const Value* v = attributes.find(std::string(name))) return *v;
        return std::nullopt;
    });
    EXPECT_EQ(r.count, 4);
    EXPECT_EQ(r.values, (std::vector<double>{1, 2}));
}

TEST(Record, EqualityAndHashFollowContent) {
    Outer a = model_validate<Outer>(Value::parse(R"({"count": 1, "parts": {"p": {"label": "x"}}})"));
    Outer b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(hashkey(a), hashkey(b));

    b.parts.at("p").weight = -0.0;
    a.parts.at("p").weight = 0.0;
    EXPECT_EQ(a, b);
    EXPECT_EQ(hashkey(a), hashkey(b));  // -0.0 and 0.0 hash alike

    b.parts.at("p").label = "y";  // fields are assignable; a nested change shows
    EXPECT_NE(a, b);
    EXPECT_NE(hashkey(a), hashkey(b));
}

TEST(Record, SharedRecordsCompareAndHashByContent) {
    const SharesInner a{.shared = std::make_shared<Inner>(Inner{.label = "x", .weight = 2})};
    const SharesInner same{.shared = a.shared};
    const SharesInner copy{.shared = std::make_shared<Inner>(*a.shared)};  // another object, equal content
    const SharesInner other{.shared = std::make_shared<Inner>(Inner{.label = "x", .weight = 3})};
    const SharesInner none{};
    ASSERT_NE(copy.shared.get(), a.shared.get());
    EXPECT_EQ(a, same);
    EXPECT_EQ(a, copy);
    EXPECT_EQ(hashkey(a), hashkey(copy));
    EXPECT_NE(a, other);
    EXPECT_NE(hashkey(a), hashkey(other));
    EXPECT_NE(a, none);
    EXPECT_NE(none, a);
    EXPECT_EQ(none, SharesInner{});
    EXPECT_NE(hashkey(a), hashkey(none));
}

TEST(Record, FieldsOfAnyClassAreStoredUnchanged) {
    auto thing = std::make_shared<const Thing>(Thing{7});
    HoldsAnything a{.thing = thing, .x = 1};
    HoldsAnything b{.thing = std::make_shared<const Thing>(Thing{7}), .x = 1};
    EXPECT_EQ(a.thing.get(), thing.get());
    EXPECT_TRUE(model_dump(a)["thing"].is_null());
    EXPECT_FALSE(a == b);  // compared as stored: two different objects
    EXPECT_THROW((void)model_validate<HoldsAnything>(Value{{"thing", 1}}), ValidationError);
}

}  // namespace
}  // namespace vorla
