// FigureProperties: the record, and its view in the console as "props".
#include "vorla/figure.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "python_environment.h"
#include "vorla/core/errors.h"
#include "vorla/python/figure_bindings.h"

namespace vorla {
namespace {

using python::testing::kernel;
using python::testing::RecordingClient;

TEST(FigureProperties, EveryFieldHasItsDefault) {
    const Value expected = Value::parse(R"({
        "xlabel": "", "ylabel": "", "title": "",
        "legend": true, "legend_args": [], "legend_kwargs": {},
        "grid": true, "grid_args": [], "grid_kwargs": {},
        "tight_layout": true, "tight_layout_kwargs": {},
        "label_unconditional_pdf": "", "label_unconditional_bounds": "", "label_unconditional_mean": "",
        "label_conditional_pdf": "", "label_conditional_bounds": "", "label_conditional_mean": ""})");
    EXPECT_EQ(model_dump(model_validate<FigureProperties>(Value::object())), expected)
        << "names, order and values";
}

TEST(FigureProperties, UndeclaredFieldsAreKeptAndReadByName) {
    const auto p = model_validate<FigureProperties>(
        Value::parse(R"({"dpi": 300, "xlabel": "Depth", "style": {"lw": 2}, "grid_args": [true]})"));
    EXPECT_EQ(p.model_extra.keys(), (std::vector<std::string>{"dpi", "style"}));
    EXPECT_EQ(p.get("dpi"), 300);
    EXPECT_EQ(p.get("xlabel"), "Depth");
    EXPECT_EQ(p.get("grid_args"), Value::parse("[true]"));
    EXPECT_THROW(p.get("missing"), AttributeError);
    const Value dump = model_dump(p);
    EXPECT_EQ(std::prev(dump.end()).key(), "style") << "undeclared fields follow the declared ones";
}

TEST(FigureProperties, ValuesOfTheWrongTypeAreRefused) {
    for (const char* json : {R"({"legend": "yes"})", R"({"legend_args": "loc"})", R"({"grid_kwargs": [1]})",
                             R"({"tight_layout_kwargs": null})"}) {
        EXPECT_THROW(model_validate<FigureProperties>(Value::parse(json)), ValidationError) << json;
    }
}

// The console: the record pushed as "props", as the query tab pushes it.
class FigurePropertiesInConsole : public ::testing::Test {
protected:
    static void SetUpTestSuite() { python::registerFigureBindings(); }

    void push(std::shared_ptr<FigureProperties> props) {
        kernel().push(python::NamespaceVariables{
            {"props", python::NamespaceValue::shared(std::shared_ptr<const FigureProperties>(props))}});
    }

    // Fake figure and axes that record every call made on them, in order.
    std::string runApply(const std::string& call) {
        console.run(
            "calls = []\n"
            "class Recorder:\n"
            "    def __init__(self, name): self.name = name\n"
            "    def __getattr__(self, op):\n"
            "        return lambda *args, **kwargs: calls.append((self.name, op, args, kwargs))\n"
            "fig, ax = Recorder('fig'), Recorder('ax')\n");
        const auto reply = console.run(call);
        const std::string failure = reply.value("status", "") == "ok" ? "" : reply.value("ename", "?") + " ";
        console.run("print(calls, end='')");
        return failure + console.streamText();
    }

    RecordingClient console;
};

TEST_F(FigurePropertiesInConsole, FieldsAreReadByNameAndSharedWithCpp) {
    auto props = std::make_shared<FigureProperties>(model_validate<FigureProperties>(
        Value::parse(R"J({"xlabel": "c (kPa)", "dpi": 300, "legend_args": [1, "a"],
                                                          "grid_kwargs": {"alpha": 0.5}})J")));
    push(props);
    EXPECT_EQ(console.evaluate("props.xlabel, props.legend, props.dpi"), "('c (kPa)', True, 300)");
    EXPECT_EQ(console.evaluate("props.legend_args, props.grid_args, props.grid_kwargs, props.legend_kwargs"),
              "((1, 'a'), (), {'alpha': 0.5}, {})");
    EXPECT_EQ(console.evaluate("type(props).__module__, type(props).__name__"),
              "('vorla.figure', 'FigureProperties')");
    EXPECT_EQ(console.evaluate("'dpi' in dir(props)"), "True");
    console.run("props.nothing");
    EXPECT_EQ(console.ofType("error").at(0)["content"].value("ename", ""), "AttributeError");
    props->title = "changed in C++";
    EXPECT_EQ(console.evaluate("props.title"), "'changed in C++'") << "the same object, not a copy";
}

TEST_F(FigurePropertiesInConsole, ApplyRunsItsStepsInOrderWithDefaults) {
    push(std::make_shared<FigureProperties>());
    EXPECT_EQ(
        runApply("props.apply(fig, ax)"),
        "[('ax', 'set_xlabel', ('',), {}), ('ax', 'set_ylabel', ('',), {}), ('ax', 'set_title', ('',), {}), "
        "('ax', 'grid', (), {}), ('ax', 'legend', (), {}), ('fig', 'tight_layout', (), {}), "
        "('fig', 'show', (), {})]");
    runApply("props.apply(fig, ax)\nprops.apply(fig, ax)");
    EXPECT_EQ(console.evaluate("len(calls), calls[:7] == calls[7:]"), "(14, True)") << "every step again";
}

TEST_F(FigurePropertiesInConsole, ApplyPassesArgumentsAndHonoursTheSwitches) {
    push(std::make_shared<FigureProperties>(model_validate<FigureProperties>(Value::parse(
        R"({"xlabel": "x", "ylabel": "y", "title": "t", "grid": false, "grid_args": [1],
            "legend_args": [2, "upper left"], "legend_kwargs": {"frameon": false},
            "tight_layout_kwargs": {"pad": 0.5}, "label_conditional_pdf": "ignored"})"))));
    EXPECT_EQ(runApply("props.apply(ax=ax, fig=fig, show=False)"),
              "[('ax', 'set_xlabel', ('x',), {}), ('ax', 'set_ylabel', ('y',), {}), ('ax', 'set_title', "
              "('t',), {}), "
              "('ax', 'legend', (2, 'upper left'), {'frameon': False}), ('fig', 'tight_layout', (), {'pad': "
              "0.5})]");
    console.run("calls[-1][3]['pad'] = 99");
    EXPECT_EQ(console.evaluate("props.tight_layout_kwargs"), "{'pad': 0.5}") << "the record never changes";
}

TEST_F(FigurePropertiesInConsole, ApplyRefusesWrongArgumentsBeforeAnyStep) {
    push(std::make_shared<FigureProperties>());
    for (const char* call :
         {"props.apply(fig)", "props.apply(fig, ax, False)", "props.apply(fig, ax, colour=1)",
          "props.apply(fig, ax, fig=fig)", "props.apply()", "props.apply(fig, ax, ax, ax)"}) {
        EXPECT_EQ(runApply(call), "TypeError []") << call;
    }
}

TEST_F(FigurePropertiesInConsole, ApplyDressesARealFigure) {
    push(std::make_shared<FigureProperties>(model_validate<FigureProperties>(
        Value::parse(R"J({"xlabel": "Depth (m)", "legend_kwargs": {"loc": "upper left"}})J"))));
    console.run(
        "import matplotlib.pyplot as plt\n"
        "fig, ax = plt.subplots()\n"
        "ax.plot([0, 1], label='pdf')\n"
        "ax.set_title('old title')\n"
        "props.apply(fig, ax, show=False)\n");
    EXPECT_EQ(console.evaluate("ax.get_xlabel(), ax.get_title(), ax.get_legend().get_texts()[0].get_text()"),
              "('Depth (m)', '', 'pdf')");
    EXPECT_EQ(console.evaluate("ax.get_legend()._loc"), "2") << "upper left";
    EXPECT_EQ(console.evaluate("all(line.get_visible() for line in ax.get_xgridlines())"), "True");
    EXPECT_EQ(console.evaluate("fig._vorla_tight_layout_kwargs"), "{}")
        << "for the canvas to lay it out again";
    console.run("plt.close(fig)");
}

TEST_F(FigurePropertiesInConsole, LibraryFailureStopsTheLaterSteps) {
    push(std::make_shared<FigureProperties>(model_validate<FigureProperties>(
        Value::parse(R"({"xlabel": "set", "grid_kwargs": {"nonsense": 1}})"))));
    const auto reply = console.run(
        "import matplotlib.pyplot as plt\n"
        "fig, ax = plt.subplots()\n"
        "ax.plot([0, 1], label='pdf')\n"
        "props.apply(fig, ax, show=False)\n");
    EXPECT_EQ(reply.value("status", ""), "error");
    EXPECT_EQ(console.evaluate("ax.get_xlabel(), ax.get_legend()"), "('set', None)");
    console.run("plt.close(fig)");
}

TEST_F(FigurePropertiesInConsole, ConsoleCodeBuildsRecordsFromNamedFields) {
    console.run(
        "from vorla.figure import FigureProperties\n"
        "p = FigureProperties(xlabel='x', legend_args=(1, 2), grid=False, dpi=300, style={'lw': [1, 2]})\n");
    EXPECT_EQ(console.evaluate("p.xlabel, p.legend_args, p.grid, p.dpi, p.style, p.title"),
              "('x', (1, 2), False, 300, {'lw': [1, 2]}, '')");
    EXPECT_EQ(console.evaluate("repr(FigureProperties(dpi=1)).startswith(\"FigureProperties(xlabel='', \")"),
              "True");
    EXPECT_EQ(console.evaluate("repr(FigureProperties(dpi=1)).endswith(\", dpi=1)\")"), "True");
    struct Case {
        const char* code;
        const char* error;
    };
    for (const Case& c :
         {Case{"FigureProperties(legend='yes')", "ValueError"}, Case{"FigureProperties('x')", "TypeError"},
          Case{"FigureProperties(grid_kwargs={1: 2})", "TypeError"},
          Case{"FigureProperties(xlabel=object())", "ValueError"},
          Case{"FigureProperties(legend_args={1, 2})", "ValueError"}}) {
        const auto reply = console.run(c.code);
        EXPECT_EQ(reply.value("ename", ""), c.error) << c.code;
    }
}

// Values of any kind: matplotlib's own handles make a legend with explicit handles, tuples stay
// tuples, and the record is the same after apply as before.
TEST_F(FigurePropertiesInConsole, ArgumentFieldsHoldAnyObjectAndPassItThroughUnchanged) {
    console.run(
        "import matplotlib.pyplot as plt\n"
        "from vorla.figure import FigureProperties\n"
        "fig, ax = plt.subplots()\n"
        "line, = ax.plot([0, 1], [0, 1])\n"
        "other, = ax.plot([0, 1], [1, 0])\n"
        "handles, labels, anchor = [line, other], ('rising', 'falling'), (1.0, 0.5)\n"
        "props = FigureProperties(legend_args=(handles, labels), legend_kwargs={'bbox_to_anchor': anchor},\n"
        "                         grid_args=((1, 1),), grid=False, marker=line)\n"
        "before = (props.legend_args, props.legend_kwargs, props.model_dump())\n"
        "seen = []\n"
        "legend = ax.legend\n"
        "def spy(*args, **kwargs):\n"
        "    seen.append((args, dict(kwargs)))\n"
        "    result = legend(*args, **kwargs)\n"
        "    kwargs['bbox_to_anchor'] = 'changed by the callee'\n"
        "    return result\n"
        "ax.legend = spy\n");
    EXPECT_EQ(console.evaluate("props.legend_args[0] is handles, props.legend_args[1] is labels, "
                               "props.legend_kwargs['bbox_to_anchor'] is anchor, props.marker is line"),
              "(True, True, True, True)");
    EXPECT_EQ(console.evaluate("props.grid_args, type(props.grid_args[0]).__name__"), "(((1, 1),), 'tuple')");

    const auto reply = console.run("props.apply(fig, ax, show=False)");
    ASSERT_EQ(reply.value("status", ""), "ok") << reply.dump();
    EXPECT_EQ(console.evaluate("len(seen), seen[0][0][0] is handles, seen[0][0][1] is labels, "
                               "seen[0][1]['bbox_to_anchor'] is anchor"),
              "(1, True, True, True)")
        << "the legend gets the very objects";
    EXPECT_EQ(console.evaluate("[t.get_text() for t in ax.get_legend().get_texts()]"),
              "['rising', 'falling']");
    EXPECT_EQ(console.evaluate("[h.get_color() for h in ax.get_legend().legendHandles] == "
                               "[line.get_color(), other.get_color()]"),
              "True")
        << "drawn from the given handles";

    // The callee changed the keyword dict it was given: a fresh one per call, not the record's.
    EXPECT_EQ(
        console.evaluate("props.legend_kwargs == before[1], props.legend_kwargs['bbox_to_anchor'] is anchor"),
        "(True, True)");
    EXPECT_EQ(console.evaluate("props.legend_args == before[0], props.model_dump() == before[2]"),
              "(True, True)");
    EXPECT_EQ(console.evaluate(
                  "type(props.model_dump()['legend_args']).__name__, props.model_dump()['marker'] is line"),
              "('tuple', True)");

    // Equality follows Python's: hashable objects by ==, unhashable ones (lists) by identity.
    EXPECT_EQ(console.evaluate("props == FigureProperties(legend_args=(handles, labels), "
                               "legend_kwargs={'bbox_to_anchor': anchor}, grid_args=((1, 1),), grid=False, "
                               "marker=line)"),
              "True")
        << "(1, 1) given anew is an equal tuple";
    EXPECT_EQ(console.evaluate("hash(FigureProperties(grid_args=((1, 1),))) == hash(FigureProperties(grid_args=((1, 1),))), "
                               "FigureProperties(grid_args=((1, 1),)) == FigureProperties(grid_args=((1, 2),)), "
                               "FigureProperties(grid_args=([1],)) == FigureProperties(grid_args=([1],))"),
              "(True, False, False)");
    console.run(
        "a = FigureProperties(legend_args=(handles, 'x', 2), marker=line)\n"
        "b = FigureProperties(legend_args=(handles, 'x', 2), marker=line)\n"
        "c = FigureProperties(legend_args=(list(handles), 'x', 2), marker=line)\n");
    EXPECT_EQ(console.evaluate("a == b, hash(a) == hash(b), a == c, len({a, b, c})"),
              "(True, True, False, 2)");
    console.run("plt.close(fig)");
}

}  // namespace
}  // namespace vorla
