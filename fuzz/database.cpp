// Fuzz harness: a database file, from its bytes to what the application does with a database it
// has just opened. The file is read and checked; a file that opens then gets the statistics of
// every column (the query tab's rows) and of every HSS input (the HSS tab's start values), the
// model-variable table, the inverse transforms, the HSS parameters of every soil type at the
// inputs' defaults, and equation-model predictions, with and without the columns' means as
// inputs, and the model variables there and back. The distribution model's calibration is not
// run: it takes seconds.
//
// The system's own errors are expected answers (a refused file, a key error for an HSS input
// without statistics, a type error for an equation left without a value); anything else, and
// any crash, hang or sanitizer report, is a finding.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "vorla/core/errors.h"
#include "vorla/database/database_file.h"
#include "vorla/models/ann.h"

namespace {

// Runs `step`; the system's own errors end that step only.
template <class Step>
void tolerating(Step&& step) {
    try {
        step();
    } catch (const vorla::Error&) {
    }
}

void useNewDatabase(const std::shared_ptr<vorla::VORLAIO>& io) {
    const vorla::DatabaseIO& db = io->database;

    vorla::models::ANNInputs means;
    vorla::OrderedMap<std::string, vorla::ScalarOrArray> columnValues;
    for (const std::string& key : db.keys()) {
        const double mean = std::get<0>(db.describe(key));
        if (std::isfinite(mean)) {
            means.insert_or_assign(key, mean);
            columnValues.insert_or_assign(key, mean);
        }
    }
    for (const vorla::InputIO& input : db.hss.inputs) tolerating([&] { (void)db.describe(input.name); });

    tolerating([&] { (void)db.df_kovra(); });
    tolerating([&] { (void)db.XY(); });

    vorla::HSSInputs defaults;
    for (const vorla::InputIO& input : db.hss.inputs) defaults.insert_or_assign(input.name, input.default_);
    for (const std::string& soil : db.hss.parameters.keys())
        tolerating([&] { (void)db.hss.predict(soil, defaults); });

    vorla::models::ANN ann;
    ann.io = io;
    tolerating([&] { (void)ann.predict({}); });
    tolerating([&] { (void)ann.predict(means); });

    tolerating([&] { (void)db.Xs(db.Ys(columnValues)); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::shared_ptr<vorla::VORLAIO> io;
    try {
        io = std::make_shared<vorla::VORLAIO>(
            vorla::parseDatabase(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.json"));
    } catch (const vorla::ValidationError&) {
        return 0;  // refused, with a message that says where
    }
    useNewDatabase(io);
    return 0;
}
