#!/usr/bin/python3
"""Writes reference.json, the reference table of the symbolic-facility tests.

Values come from SymPy (Debian's python3-sympy) at 30 significant digits, independently of the
C++ code. Run with /usr/bin/python3 from this directory:  /usr/bin/python3 make_reference.py

Each case holds:
  text, declared   the expression text and the names declared as plain symbols
  printed          the expected deterministic text, written by hand from the printing rules
                   (terms sorted by their text without the coefficient, constant last; factors
                   sorted by text; negative powers as a division); null where not checked
  points           values of the free symbols and the real value there (null: no real value)
  inverse          unknown, its value x0 and the values of other symbols; target is f(x0); the
                   test solves f == target for the unknown and expects x0 back. implicit says
                   whether the solution needs numeric root finding (no closed-form peel).
"""

import json
import re
from pathlib import Path

import sympy as sp
from sympy.parsing.sympy_parser import parse_expr, standard_transformations

DIGITS = 30

FUNCTIONS = {
    "log": sp.log,
    "ln": sp.log,
    "log10": lambda x: sp.log(x, 10),
    "exp": sp.exp,
    "sqrt": sp.sqrt,
    "abs": sp.Abs,
    "Abs": sp.Abs,
    "sin": sp.sin,
    "cos": sp.cos,
    "tan": sp.tan,
    "asin": sp.asin,
    "acos": sp.acos,
    "atan": sp.atan,
    "sinh": sp.sinh,
    "cosh": sp.cosh,
    "tanh": sp.tanh,
    "asinh": sp.asinh,
    "acosh": sp.acosh,
    "atanh": sp.atanh,
}

NAME = re.compile(r"(?<![A-Za-z0-9_.\u0080-\uffff])[A-Za-z_\u0080-\uffff][A-Za-z0-9_\u0080-\uffff]*")


def to_sympy(text, declared):
    """The expression as the facility reads it: declared names and unknown names are symbols,
    called names are functions, pi and E are constants, ^ is a power."""
    local = {}
    for match in NAME.finditer(text):
        name = match.group(0)
        called = re.match(r"\s*\(", text[match.end():]) is not None
        if name in declared:
            local[name] = sp.Symbol(name)
        elif called:
            local[name] = FUNCTIONS[name]
        elif name == "pi":
            local[name] = sp.pi
        elif name == "E":
            local[name] = sp.E
        else:
            local[name] = sp.Symbol(name)
    return parse_expr(text.replace("^", "**"), local_dict=local, transformations=standard_transformations)


def real_value(expr, values):
    """The real value of expr at values (exact binary doubles), or None."""
    subs = {sp.Symbol(k): sp.Rational(v) for k, v in values.items()}
    v = sp.N(expr.subs(subs), DIGITS)
    if v.has(sp.zoo, sp.oo, -sp.oo, sp.nan):
        return None
    re_part, im_part = v.as_real_imag()
    if abs(im_part) > sp.Float(10) ** (-DIGITS + 5) * max(1, abs(re_part)):
        return None
    return float(re_part)


# text, declared, printed, points, inverse (unknown, x0, other values, implicit) or None
CASES = [
    ("0.009*(LL - 10)", ["LL"], "0.009*LL - 0.09", [{"LL": 25.0}, {"LL": -3.5}], ("LL", 42.0, {}, False)),
    ("log(su/10)", ["su"], "log(su/10)", [{"su": 55.0}, {"su": -1.0}], ("su", 55.0, {}, False)),
    ("log10(qc)", ["qc"], "log10(qc)", [{"qc": 3.7}], ("qc", 3.7, {}, False)),
    ("ln(x) + 2", [], "log(x) + 2", [{"x": 0.125}], ("x", 0.125, {}, False)),
    ("sqrt(w)", ["w"], "sqrt(w)", [{"w": 0.25}, {"w": -4.0}], ("w", 0.36, {}, False)),
    ("x**2", ["x"], "x^2", [{"x": -3.0}], ("x", 2.5, {}, False)),
    ("-x^2", ["x"], "-x^2", [{"x": 3.0}], ("x", 1.5, {}, False)),
    ("1/(1 + exp(-k*(t - t0)))", ["k", "t", "t0"], "1/(exp(-k*(t - t0)) + 1)",
     [{"k": 0.5, "t": 3.0, "t0": 1.0}], ("t", 2.75, {"k": 0.5, "t0": 1.0}, False)),
    ("asinh(x/2)", [], "asinh(x/2)", [{"x": -7.0}], ("x", -7.0, {}, False)),
    ("3*tanh(x)", [], "3*tanh(x)", [{"x": 0.4}], ("x", 0.4, {}, False)),
    ("x + exp(x)", [], "exp(x) + x", [{"x": 0.7}], ("x", 0.7, {}, True)),
    ("x*exp(x)", [], "exp(x)*x", [{"x": 0.5}], ("x", 0.5, {}, True)),
    ("x^2 + x", [], "x + x^2", [{"x": 1.5}], ("x", 1.5, {}, False)),
    ("2*x + 3*x*y", [], "2*x + 3*x*y", [{"x": 1.25, "y": 2.0}], ("x", 1.25, {"y": 2.0}, False)),
    ("a*x + b", [], "a*x + b", [{"a": 2.0, "b": -1.0, "x": 4.0}], ("x", 4.0, {"a": 2.0, "b": -1.0}, False)),
    ("exp(-x/5)", [], "exp(-x/5)", [{"x": 2.0}], ("x", 2.0, {}, False)),
    ("10^(x/2)", [], "10^(x/2)", [{"x": 3.0}], ("x", 3.0, {}, False)),
    ("2^x", [], "2^x", [{"x": -1.5}], ("x", -1.5, {}, False)),
    ("x^(1/3)", [], "x^(1/3)", [{"x": 8.0}, {"x": -8.0}], ("x", 27.0, {}, False)),
    ("1/x", [], "1/x", [{"x": 0.25}], ("x", 0.25, {}, False)),
    ("3/(x - 1)", [], "3/(x - 1)", [{"x": 4.0}], ("x", 4.0, {}, False)),
    ("abs(x) + 1", [], "abs(x) + 1", [{"x": -2.0}], ("x", 2.0, {}, False)),
    ("cosh(x)", [], "cosh(x)", [{"x": 1.2}], ("x", 1.2, {}, False)),
    ("2*atan(x)", [], "2*atan(x)", [{"x": 3.0}], ("x", 3.0, {}, False)),
    ("sin(x)", [], "sin(x)", [{"x": 0.3}], ("x", 0.3, {}, False)),
    ("acos(x)", [], "acos(x)", [{"x": 0.2}, {"x": 2.0}], ("x", 0.2, {}, False)),
    ("E^x", [], "exp(x)", [{"x": 1.5}], ("x", 1.5, {}, False)),
    ("E*x", ["E", "x"], "E*x", [{"E": 2.0, "x": 3.0}], ("x", 3.0, {"E": 2.0}, False)),
    ("pi*r^2", [], "pi*r^2", [{"r": 2.0}], ("r", 2.0, {}, False)),
    ("pi*r^2", ["pi", "r"], "pi*r^2", [{"pi": 3.0, "r": 2.0}], None),
    ("gamma + beta*zeta", [], "beta*zeta + gamma", [{"gamma": 1.0, "beta": 2.0, "zeta": 3.0}], None),
    ("2*φ + γ_unsat", [], "γ_unsat + 2*φ", [{"φ": 0.5, "γ_unsat": 18.0}], ("φ", 0.5, {"γ_unsat": 18.0}, False)),
    ("1e-3*x + .5 + 2.", [], "0.001*x + 2.5", [{"x": 100.0}], ("x", 100.0, {}, False)),
    ("x^-2", [], "1/x^2", [{"x": 0.8}], ("x", 0.8, {}, False)),
    ("(x - 1)^3", [], "(x - 1)^3", [{"x": -2.0}], ("x", 3.0, {}, False)),
    ("log(x, 2)", [], "log(x)/log(2)", [{"x": 10.0}], ("x", 10.0, {}, False)),
    ("sqrt(x^2 + 1)", [], "sqrt(x^2 + 1)", [{"x": 2.0}], ("x", 2.0, {}, False)),
    ("x^x", [], "x^x", [{"x": 1.5}], ("x", 1.5, {}, True)),
    ("sinh(x) - 2*x", [], "sinh(x) - 2*x", [{"x": 3.0}], ("x", 3.0, {}, True)),
    ("x/(1 + x)", [], "x/(x + 1)", [{"x": 2.0}], ("x", 2.0, {}, False)),
    # Ratios and logits: closed forms once the denominator is cleared.
    ("a/(1 - a)", [], None, [{"a": 0.6}, {"a": 3.0}], ("a", 0.6, {}, False)),
    ("log(a/(1 - a))", [], None, [{"a": 0.6}, {"a": 3.0}], ("a", 0.9, {}, False)),
    ("log(a) - log(1 - a)", [], None, [{"a": 0.3}, {"a": 3.0}], ("a", 0.6, {}, False)),
    ("log10(n) - log10(1 - n)", [], None, [{"n": 0.45}], ("n", 0.45, {}, False)),
    ("log(x) + log(x + 1)", [], None, [{"x": 2.5}], ("x", 2.5, {}, False)),
    ("exp(x)/(1 + exp(x))", [], None, [{"x": -1.5}], ("x", -1.5, {}, False)),
    ("sqrt(x) + x", [], None, [{"x": 6.25}], ("x", 6.25, {}, False)),
    ("x/(1 - x) + atan(x)/1000", [], None, [{"x": 3.0}], ("x", 3.0, {}, True)),
    ("log(x)", [], "log(x)", [{"x": -1.0}, {"x": 2.0}], ("x", 2.0, {}, False)),
    ("Abs(x - 3)", [], "abs(x - 3)", [{"x": 1.0}], ("x", 5.0, {}, False)),
    ("acosh(x) + atanh(y)", [], "acosh(x) + atanh(y)", [{"x": 2.0, "y": 0.5}, {"x": 0.5, "y": 0.5}],
     ("y", 0.5, {"x": 2.0}, False)),
    ("2*log", ["log"], "2*log", [{"log": 4.0}], ("log", 4.0, {}, False)),
    ("x*y/z/w", [], "x*y/(w*z)", [{"x": 1.0, "y": 6.0, "z": 2.0, "w": 4.0}], ("w", 4.0, {"x": 1.0, "y": 6.0, "z": 2.0}, False)),
]


def main():
    table = []
    for text, declared, printed, points, inverse in CASES:
        expr = to_sympy(text, declared)
        case = {
            "text": text,
            "declared": declared,
            "printed": printed,
            "points": [{"values": p, "value": real_value(expr, p)} for p in points],
            "inverse": None,
        }
        if inverse is not None:
            unknown, x0, others, implicit = inverse
            target = real_value(expr, {**others, unknown: x0})
            assert target is not None, text
            case["inverse"] = {"unknown": unknown, "x0": x0, "others": others, "target": target,
                               "implicit": implicit}
        table.append(case)
    out = Path(__file__).with_name("reference.json")
    out.write_text(json.dumps(table, indent=1, ensure_ascii=False) + "\n", encoding="utf-8")
    print(f"wrote {len(table)} cases to {out}")


if __name__ == "__main__":
    main()
