#include "vorla/core/hashkey.h"

#include <array>
#include <bit>
#include <cmath>
#include <limits>

// The library's dispatching update picks the widest vector unit of the machine (AVX2, AVX-512):
// a memo key over a whole database is a few hundred kilobytes.
#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>
#include <xxh_x86dispatch.h>

namespace vorla {

struct Hasher::State {
    XXH3_state_t xxh;
};

Hasher::Hasher() : state_(std::make_unique<State>()) { XXH3_128bits_reset(&state_->xxh); }

Hasher::~Hasher() = default;

void Hasher::bytes(const void* data, std::size_t size) {
    XXH3_128bits_update_dispatch(&state_->xxh, data, size);
}

void Hasher::tag(char t) { bytes(&t, 1); }

void Hasher::u64(std::uint64_t v) { bytes(&v, sizeof v); }

namespace {
// -0.0 and 0.0 compare equal, and every NaN stands for the same missing value.
double canonical(double v) {
    if (v == 0.0) return 0.0;
    if (std::isnan(v)) return std::numeric_limits<double>::quiet_NaN();
    return v;
}

constexpr double kMissing = std::numeric_limits<double>::quiet_NaN();

// canonical() of a cell, a missing one being NaN. Branch-free (adding 0.0 turns -0.0 into
// 0.0; only NaN differs from itself) so that the loops below vectorise: with branches the
// conversion cost twenty times the hash itself.
inline double canonicalCell(const std::optional<double>& cell) {
    const double* value = cell.has_value() ? &*cell : &kMissing;  // a select, then one load
    const double v = *value + 0.0;
    return v == v ? v : kMissing;
}
}  // namespace

void Hasher::number(double v) {
    tag('n');
    const double c = canonical(v);
    bytes(&c, sizeof c);
}

void Hasher::numbers(std::span<const double> values) {
    u64(values.size());
    std::array<double, 256> chunk{};
    for (std::size_t i = 0; i < values.size(); i += chunk.size()) {
        const std::size_t n = std::min(chunk.size(), values.size() - i);
        for (std::size_t j = 0; j < n; ++j) chunk[j] = canonical(values[i + j]);
        bytes(chunk.data(), n * sizeof(double));
    }
}

void hashAppend(Hasher& h, const std::vector<std::optional<double>>& row) {
    h.tag('a');
    h.u64(row.size());
    std::array<double, 256> chunk{};
    for (std::size_t i = 0; i < row.size(); i += chunk.size()) {
        const std::size_t n = std::min(chunk.size(), row.size() - i);
        for (std::size_t j = 0; j < n; ++j) chunk[j] = canonicalCell(row[i + j]);
        h.bytes(chunk.data(), n * sizeof(double));
    }
}

void hashAppend(Hasher& h, const std::vector<std::vector<std::optional<double>>>& rows) {
    h.tag('T');
    h.u64(rows.size());
    // Each row adds its length (as a number), then its values; the buffer goes out in large
    // blocks.
    std::array<double, 2048> chunk{};
    std::size_t used = 0;
    const auto flush = [&] {
        h.bytes(chunk.data(), used * sizeof(double));
        used = 0;
    };
    for (const auto& row : rows) {
        if (used == chunk.size()) flush();
        chunk[used++] = static_cast<double>(row.size());
        for (std::size_t i = 0; i < row.size();) {
            if (used == chunk.size()) flush();
            const std::size_t n = std::min(chunk.size() - used, row.size() - i);
            const std::optional<double>* cells = row.data() + i;
            double* out = chunk.data() + used;
            for (std::size_t j = 0; j < n; ++j) out[j] = canonicalCell(cells[j]);
            used += n;
            i += n;
        }
    }
    flush();
}

void Hasher::text(std::string_view s) {
    tag('s');
    u64(s.size());
    bytes(s.data(), s.size());
}

Key128 Hasher::digest() const {
    const XXH128_hash_t d = XXH3_128bits_digest(&state_->xxh);
    return Key128{d.low64, d.high64};
}

void hashAppend(Hasher& h, const Value& v) {
    switch (v.type()) {
        case Value::value_t::null: h.tag('N'); break;
        case Value::value_t::boolean: hashAppend(h, v.get<bool>()); break;
        case Value::value_t::number_integer: h.number(static_cast<double>(v.get<std::int64_t>())); break;
        case Value::value_t::number_unsigned: h.number(static_cast<double>(v.get<std::uint64_t>())); break;
        case Value::value_t::number_float: h.number(v.get<double>()); break;
        case Value::value_t::string: h.text(v.get_ref<const std::string&>()); break;
        case Value::value_t::array:
            h.tag('l');
            h.u64(v.size());
            for (const auto& e : v) hashAppend(h, e);
            break;
        case Value::value_t::object:
            h.tag('m');
            h.u64(v.size());
            for (const auto& [k, e] : v.items()) {
                h.text(k);
                hashAppend(h, e);
            }
            break;
        default: h.tag('?'); break;
    }
}

}  // namespace vorla
