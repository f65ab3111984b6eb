// Values of any kind in records: JSON-like values by content, foreign objects by identity.
#include "vorla/core/any_value.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "vorla/core/record.h"

namespace vorla {
namespace {

// A stand-in for an object of another runtime: two of them may hold equal content and still
// be two objects.
class FakeObject : public ForeignObject {
public:
    explicit FakeObject(int content) : content_(content) {}
    std::string typeName() const override { return "Fake"; }
    const void* identity() const noexcept override { return this; }
    int content_;
};

struct Arguments : HashableBaseModelIO {
    std::vector<AnyValue> args;
    OrderedMap<std::string, AnyValue> kwargs;
    OrderedMap<std::string, AnyValue> model_extra;
    static constexpr auto fields() {
        return std::tuple{field("args", &Arguments::args), field("kwargs", &Arguments::kwargs)};
    }
};

TEST(AnyValue, JsonLikeValuesBehaveAsValueFieldsDo) {
    const Arguments r = model_validate<Arguments>(
        Value::parse(R"({"args": [1, "x", [2, 3]], "kwargs": {"loc": null}, "dpi": 300})"));
    ASSERT_EQ(r.args.size(), 3u);
    EXPECT_EQ(*r.args[2].value(), Value::parse("[2, 3]"));
    EXPECT_EQ(r.model_extra.at("dpi"), AnyValue(Value(300)));
    EXPECT_EQ(model_dump(r).dump(), R"({"args":[1,"x",[2,3]],"kwargs":{"loc":null},"dpi":300})");

    // The content key of a JSON-like value is that of the Value itself; equal content, equal keys.
    EXPECT_EQ(hashkey(AnyValue(Value::parse(R"({"a": [1, 2.5]})"))),
              hashkey(Value::parse(R"({"a": [1, 2.5]})")));
    const Arguments copy = model_validate<Arguments>(model_dump(r));
    EXPECT_EQ(copy, r);
    EXPECT_EQ(hashkey(copy), hashkey(r));
    EXPECT_THROW((void)model_validate<Arguments>(Value::parse(R"({"args": {"a": 1}})")), ValidationError);
}

TEST(AnyValue, ForeignObjectsCountByIdentity) {
    const auto line = std::make_shared<const FakeObject>(7);
    const auto twin = std::make_shared<const FakeObject>(7);  // equal content, another object
    Arguments a;
    a.args = {AnyValue(line), AnyValue(Value("x"))};
    a.model_extra.insert_or_assign("handle", AnyValue(line));
    Arguments same = a;  // copies hold the same object
    Arguments other = a;
    other.args[0] = AnyValue(twin);

    EXPECT_EQ(same.args[0].foreign().get(), line.get()) << "held by reference, never copied";
    EXPECT_EQ(same, a);
    EXPECT_EQ(hashkey(same), hashkey(a));
    EXPECT_NE(other, a);
    EXPECT_NE(hashkey(other), hashkey(a));
    EXPECT_NE(AnyValue(line), AnyValue(Value(nullptr))) << "an object is never a value, null included";

    const Value dump = model_dump(a);
    EXPECT_TRUE(dump["args"][0].is_null()) << "data cannot hold an object";
    EXPECT_EQ(dump["args"][1], "x");
    EXPECT_TRUE(dump["handle"].is_null());
    EXPECT_EQ(describeValue(a.args[0]), "an object of type Fake");
    EXPECT_TRUE(AnyValue(std::shared_ptr<const ForeignObject>()).value()->is_null()) << "no object: null";
}

}  // namespace
}  // namespace vorla
