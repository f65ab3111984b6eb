#include "vorla/io/compiled_tables.h"

#include "vorla/symbolic/parse.h"
#include "vorla/symbolic/solve.h"

namespace vorla::detail {

namespace {

CompiledTable compileAll(OrderedMap<std::string, SymbolicEntry> table) {
    CompiledTable out;
    out.functions.reserve(table.size());
    for (const auto& [name, entry] : table) out.functions.push_back(symbolic::compile(entry.first, entry.second));
    out.table = std::move(table);
    return out;
}

OrderedMap<std::string, SymbolicEntry> parseForward(const DatabaseIO& db) {
    OrderedMap<std::string, SymbolicEntry> out;
    const std::vector<std::string> declared = db.keysToDeclare();
    for (const auto& text : db.kovra.inputs) {
        symbolic::Expression e = symbolic::parse(text, declared);
        std::vector<std::string> names = e.freeSymbols();
        out.insert_or_assign(text, SymbolicEntry{std::move(e), std::move(names)});
    }
    return out;
}

OrderedMap<std::string, SymbolicEntry> solveInverse(const DatabaseIO& db) {
    const auto forward = compiledYX(db);
    std::vector<symbolic::Expression> equations;
    equations.reserve(forward->table.size());
    std::size_t i = 0;
    for (const auto& [text, entry] : forward->table) {
        equations.push_back(entry.first - symbolic::symbol("Y" + std::to_string(++i)));
    }
    const std::vector<std::string> unknowns = db.keys();
    std::vector<symbolic::Expression> solution = symbolic::solve(equations, unknowns);
    OrderedMap<std::string, SymbolicEntry> out;
    for (std::size_t j = 0; j < unknowns.size(); ++j) {
        std::vector<std::string> names = solution[j].freeSymbols();
        out.insert_or_assign(unknowns[j], SymbolicEntry{std::move(solution[j]), std::move(names)});
    }
    return out;
}

Key128 tableKey(char which, const DatabaseIO& db) {
    return hashkey(std::string(1, which), db.keys(), db.kovra.inputs);
}

}  // namespace

std::shared_ptr<const CompiledTable> compiledYX(const DatabaseIO& db) {
    static MemoCache<CompiledTable> cache;
    return memoize(cache, tableKey('f', db), [&] { return compileAll(parseForward(db)); });
}

std::shared_ptr<const CompiledTable> compiledXY(const DatabaseIO& db) {
    static MemoCache<CompiledTable> cache;
    return memoize(cache, tableKey('i', db), [&] { return compileAll(solveInverse(db)); });
}

}  // namespace vorla::detail
