#!/usr/bin/env python3
"""Generate kernels/formulatable.cpp, the built-in formula catalogue.

Usage: gen_formula_table.py CATALOGUE.md [OUTPUT.cpp]

CATALOGUE.md is a markdown file holding the catalogue of the built-in
formulas under a level-one heading that names it a formula table: the row
table (index, number, group, quoted name, view, counts, default selectors),
the line that lists the quoted group titles and the table of formula texts.
Only the lines from that heading to the next level-one heading are read.  Formulas whose text the catalogue does not give take theirs
from OWN_TEXTS below, written from the steps of each kernel.

The output is written to OUTPUT.cpp (or stdout) and committed; the build never
runs this script.  Strings are emitted as UTF-8 literals exactly as they stand
in the catalogue (double blanks, inner quotes, non-ASCII characters included).
"""

import re
import sys

ROW_COUNT = 156
GROUP_COUNT = 8
NAME_MAX = 31
TEXT_MAX = 127
GROUP_TITLE_MAX = 64

# One-line texts of the formulas that the catalogue leaves without one.
# Notation: Z the iterated value, C the constant, Z°/C° start values, pixel the
# point of the plane, P1..P4 the parameters, Fn1/Fn2 the selectable functions;
# a colon separates what is set once from what is repeated each iteration.
OWN_TEXTS = {
    1: "Z=Fn1(Z); Z=Z*Z*Z + Fn2(C)",
    2: "Z=Fn1(Z); Z=Z^4 + Fn2(C)",
    3: "Z=Fn1(Z); Z=Z^5 + Fn2(C)",
    4: "Z=Fn1(Z); Z=Z^8 + Fn2(C)",
    5: "Z=Z*Z*Z + Fn1(Z*Z) + Fn2(C)",
    6: "Z=Fn1(Z); Z=Z*Z*Z + 2*Z + Fn2(Z*Z) + C",
    7: "Z=Fn1(Z); Z=Z*Z + Z + Fn2(C)",
    9: "W=Z°: Z=Z*Z + W + C; W=Fn1(W/2 + Fn2(Z))",
    10: "if Z.r>0 then Z.r=Z.r-1 else Z.r=Z.r+1; if Z.r>0 then Z=Fn1(Z) (Fn2(Z) when Fn1 is none); Z=Z*C",
    12: "W=Z°: T=Z; Z=Z*Z + W + C; W=Fn1(T)",
    14: "Z=Fn1(Z); Z=Z - (Z*Z - Z)/(2*Z - 1) + Fn2(C)",
    15: "Z=Fn1(Z); Z=Z - (Z^3 - Z)/(3*Z*Z - 1) + Fn2(C)",
    17: "Z=Fn1(Z); Z=Z*Z + Fn2(C) + P1",
    18: "Z=Fn1(Z); Z=-Conj(Z*Z) + P1",
    21: "Z=Fn1(Z); Z=Z*Z/(Z + P1) + C",
    22: "K=Fn2(Cos(C)): Z=Fn1(Sin(Z))*K",
    23: "W=Sin(Z*Z)*Fn1(Z)/2; Z=W*W + C",
    24: "Z=Fn1(Z); A=Z*C; Z=Z - (A*(Z*Z - 1) - 1)/(3*A*Z)",
    25: "Z=(Z*Z/P1 + C)^2",
    26: "Z=Sin(Z*Z/P1.r + Fn1(Z)) + C",
    27: "Z=Sin(Z*P1)*C",
    28: "Z=Sin(Z*P1*C)",
    29: "Z=Sin(Z*Z)*C",
    30: "Z=(Z*Z + P1)*C",
    31: "S=Fn1(Z*Z); Z=(S*Sin(S) + P1)*C",
    32: "T=Fn1(Z); Z=Sin(T) - C; C=1/(50*T)",
    33: "R=|Z|; Q=(Sqrt(|Z.r+R|/2), Sqrt(|R-Z.r|/2)); Z=(1 - C)*Q + Fn1(C*Z^3); C=C + P1",
    34: "Z=Fn1(Z); Z=Z*Z*P2 - Fn2(Z*P1) - C",
    36: "Z=2/pixel; C=Z (Mandel mode); K=C^P1.i: Z=Z^P1.r*K + C",
    37: "Z=Z*Z + C; C=P1/Z - Fn1(C)",
    38: "Z=Sin(Z)/Z*C",
    39: "Z=Z*Z - Fn1(C); C=C*C - Fn2(Z)",
    40: "Z=Z^3 - Fn1(C); C=C^3 - Fn2(Z)",
    42: "Z1=Z°; Z2=P1: T=Z1; Z1=Z1*Z + Z2; Z2=Fn1(Z); Z=T",
    43: "C°=Sin(C°): T=Z*Z + C; Z=Fn1(T)*T/C",
    44: "A=pixel*pixel: Z=(pixel*(A/Z + Fn1(Z)))^2",
    45: "W=C*Z*P1.r; Z=Fn1(Z) + Log(W)",
    46: "S=Z*Z + Fn1(C); Z=Flip(S); C=Fn2(C)*P1 + Z",
    47: "Z=Z^3 + C; C=Fn2(C)*P1 + Fn1(Z)",
    50: "T=C/(Z*Z) + C + P1; Z=(Sin(T) + P2)*Fn1(T)",
    51: "Z=Fn1((Z - 1)^2*(Z + 1)) - C*P1 + P2",
    52: "IC=1/C: T=Z + C + P1; Z=Fn1(IC*T)*T",
    53: "X=Sin(C); Z°=P1/pixel: Z=Fn1(Z*Z + X)*P2/X",
    54: "C°=Fn1(C°): Z=Sin(C/Sinh(Z))",
    55: "C°=Fn1(C°): Z=Sin(C/Sin(Z))",
    56: "C°=Fn1(C°): Z=Sin(C/Conj(Z))",
    57: "Z=Fn1(Z); Z=Z - P1*(Z^3 - 1)/(3*Z*Z) + C",
    58: "U=Fn2(Z^3 - C); C=Fn1(Z); Z=U",
    59: "A=(|Z.r|,|Z.i|); Q=Z^4; Z=A/Q - Fn1(Z) + C",
    60: "A=3*pixel*pixel: Z=Z^3 - A*Fn1(Z) + Fn2(C)",
    61: "Z=Log(Z)/Fn1(Z) + C",
    63: "W=Fn1(Z*Z); Z=(C - P1)*W*W - C",
    64: "Z=Fn1(Z); Z=(Z^3 + P1)/(Z*Z + P2) + C",
    65: "Z=Fn1(Z); Z=(Z^4 + P1)/(Z*Z - Fn1(Z) + P2) + C",
    66: "Z=Fn1(Z); Z=(Z*Z - Z + P1)/(Z + P2) + C",
    67: "Z=Z*Z + Fn1(C); C=C*C/(C + P1) + Fn2(Z)",
    68: "Z=Fn2(Z); W=Z*Z; Z=Z - (Z*W - P1)/(3*W)*Fn1(Z*P2) + C",
    69: "Z=Fn1(Z); Z=Z - (Z^4 - Z)/(4*Z^3 - 1) + C",
    70: "Z=Fn1(Z); Z=Z - (C*Z^4 + Z^5 - Sin(Z))/(C*Z^3 + 5*Z^4 - Cos(Z))",
    72: "Z=Cos(Z*P1)*C",
    73: "Z=Fn1(Z); W=Z - (Z^3 - 1)/(3*Z*Z); Z=W^3*C",
    74: "Z=Fn1(Z); Z=Z - (Z^4 - P1*Z)/(4*Z^3 - Z*Z - P1) + C",
    75: "R=Conj(pixel)/|C|^2: K=Cos(Z); Z=K/(Fn1(Z)*Fn1(Z)) + R",
    76: "Z=Fn1(Z); Z=Z - (Z^3 + Z*Z - Z + C)/(3*Z*Z + 2*Z - P1) + C",
    77: "Z=Fn1(Z); Z=Z - (Z^4 + Z*Z*C - Z)/(4*Z^3 - 2*Z*C - 1) + C",
    78: "Z=Fn1(Z); Z=Z - (C*Z^5 + Z^6 - Sin(Z) + P1)/(6*Z^5 + 5*C*Z^4 - Cos(Z))",
    79: "Z=Fn1(Z); Z=Z - (Z^6 + P2*Z^4 - Sin(Z) + P1)/(6*Z^5 + 4*C*Z^3 - Cos(Z))",
    80: "Z=Fn1(Z); Z=Z - (Z^4 + P1*Z^3 - Z)/(4*Z^3 + 3*P1*Z*Z - 1) + C",
    82: "Z=Fn1(Z); N=P1.r; A=P3*Z^(N-1); Z=Z - ((Z - 1)*A - P2)/(N*A - P3*Z - Z)",
    83: "Z=Fn1(Z); Q=P1*Z^3; Z=Z - ((Q - P2)*Z + P1)/(4*Q)",
    84: "Z=Z/Fn1(Z) + C",
    85: "Z=Fn1(Z + P1)/Fn2(Z*Z) + C",
    86: "Z=P1/Fn1(Z*Z) + C",
    88: "Z=Fn1(Z); N=P1.r; A=Z^(N-1); Z=Z - (Z*A - A - P2)/(N*A - (N-1)*Z^(N-2)) + Fn2(C)",
    89: "W=Z*Z + C; Z=Z - (Z - Cos(W))/(1 + Sin(Z) + P1)",
    91: "T=(Sin(2*Z.r), Sin(2*Z.i))/(Cos(2*Z.r) + Cosh(2*Z.i)); Z=P1*(T + C)/Z",
    92: "C=Fn2(C); A1=0; A2=0: T=Z; Z=Z^A2 + A1; A2=A1; A1=Fn1(T) + C",
    93: "C=Fn2(C); A1=0; A2=0: T=Z; Z=A1*A1 + A2; A2=A1 + C; A1=Fn1(T)",
    94: "Z=Fn1(Z); T=Z.i/P1.i; Z=(T, P1.r*T*T + Z.r - 1)",
    95: "W=0: Z=Fn1(Z); Z1=Z^P1 + P2*Z + P3*W; W=Z; Z=Z1",
    96: "W=0: Z=Fn1(Z); Z1=Z^P1 + P3*Z^P2 + C*W; W=Z; Z=Z1",
    97: "Z=Fn1(Z); N=P1.r; W=Z^(N-1); Z=Z - (P2*Z^N - P3*Z + 1)/(N*P2*W - P3) + Fn2(C)",
    98: "T=Fn1(Z); Z=T*Fn2(T) + C*P1",
    99: "C=Fn2(C); A=(C*C + 1)/(3*C); B=2*A^3 + (C*C - P1)/(3*C); Z°=-A: Z=Fn1(Z); Z=Z^3 - 3*A*A*Z + B",
    100: "Z=Fn1(Z); U=Z*Z*C; Z1=Z - (U*Z - P1)/(3*U); Z=Z1*Z1*C + C",
    101: "Z=Fn1(Z); U=Z^3*C; Z=Z - (U*Z - Z*P1 + C)/(4*U) + P2",
    102: "Z=Fn1(Z); Q=3*P1; Z=Z - (Z^Q - 1)/Q + Fn2(C)",
    103: "Z=Fn1(Z); Z=Z - (Z^P1 - 1)/Z + Fn2(C)",
    104: "Z=Fn1(Z); Z=Z - (Z^5 - P1*Z)/(5*Z^4 - P1) + C",
    105: "Z=Fn1(Z); Z=Z*Z + C; C=C + P1*Fn2(C)",
    106: "Z=Fn1(Z); Z=Z*C - C/(Z*Z + P1)",
    107: "Z=Fn1(Z); A=Fn2(Z - (Z^3 - P1)/(3*Z*Z)); Z=A - (A^4 - P2)/(4*A*A)",
    108: "Z=Fn1(Z); A=Fn2(Z - (C*(Z^3 - Z) - P1)/(C*(3*Z*Z - 1))); Z=A - (C*A^4 - A - P2)/(4*C*A^3 - A)",
    109: "Z=Fn1(Z); Q=Fn2((Z*Z*P1 - C)/(Z*Z*P2 + C)); Z=Q*Q + C",
    110: "W=Fn1(Z^P1); W=(|W.r|,|W.i|); Z=W^Fn2(1/C)",
    111: "D=Fn2((C.r - P3.r)^(C.i - P4.i)); Z=(Fn1(Z^P1)/D)^2 + C",
    112: "K=P2*C/1.1: Z=Fn1(Z); T=(Z.r*P1.r - Z.i*P1.i, (Z.r + Z.i)*P1.i)/23; Z=T*Fn2(Tan(Z) + Z) + Z + K",
    113: "K=P2*C/2.14: Z=Fn1(Z); Z=Z*Z*Fn2(Tan(Z)*Z*P1) + K",
    114: "PX=C: Z=Fn1(Tan(Z) - PX); PX=Fn2(P1 + 1/(12*Conj(Z)))",
    115: "K=P2*C: Z=Fn1(Z); Z=Fn2(Z*Z*Sin(Z + P1)) + K",
    116: "K=P2*C: Z=Fn1(Z); W=Z*Z; Z=W + Fn2((Z + C)*W) - Sin(Z + P1) + K",
    117: "Z=Fn1(Z); Z=Fn2(Sqrt(Z)*ATan(Z + P1)) + C",
    118: "Z=Fn1(Z); Z=(C + P1)*Z + Fn2(Z^3 + Z*Z*P3 + P2) + C",
    119: "Z=Fn1(Z); S=Sinh(3.14*Z); Z=Fn2(S*S + P1) + C",
    120: "Z=Fn1(Z); Z=Fn2(Z*Z + Z*P1) - C*Z",
    121: "Q1=10*P1; Q2=10*P2: Z=Fn2(Fn1(Q1*Z^Q2))*Fn1(Fn2(Q2*Z^Q1))*C",
    122: "Z=Fn1(Z); Z=Fn2(P1*Z^5 + Tanh(Z) + P2)",
    123: "Q=10*P1: S=(Fn1(Z) + Z)^Q; Z=S + C + P2*Fn2(Z)",
    124: "Z°=P1; T=Fn1(pixel): Z=Sin(Z) - T; T=Fn2(1/(50*Z*P2))",
    125: "Z°=P1; T=Fn1(pixel): Z=Tanh(Z) - T; T=Fn2(1/(50*Z*P2))",
    126: "Z=Fn1(Z); Z=Z*Z + Fn2(P1^Z*Z) + C",
    127: "S=Sin(C): Z=Fn1(Z); Z=Fn2((C*P1 + Z)^S)*Z",
    128: "Z°=P1: Z=Fn1(Z); U=(Z*(Z/3 - P2) + P3)*C; Z=U*Fn2(U)",
    129: "Z°=Fn1(pixel): P=P1*Z/(Z^3 + 1); Z=Fn1(Z^P3) + P2*(Fn2(P) + Fn2(Z*P))",
    130: "Z=Fn1(Z); Z=Fn2(Z*C/(P2 + 10)) + P1*Z*Z/Sin(Z) + C",
    131: "Z=Fn1(Z); Z=Z*Z*Fn2(Sin(Z))^Tan(Z) - C",
    132: "Z=Fn1(Z); Q=(Z^5 - Z^4 - Z^3)/(7*Z^5 + Z^4 + Z); Z=Z - Q*P1 - Fn2(3*Z^Sin(Z)*P2) + 2*C",
    133: "Z=Fn1(Z); Z=(Z + P1)^Fn2(Z + P2) + C",
    134: "K=P3/C: Z=Fn1(Z); Z=Z^Sin(Z + P2)*Fn2(Z*Z/P1) + K",
    135: "Z=Fn1(Z); Z=(Z*Z + P1)/Z^Fn2(Z + P2) + C",
    136: "A=Z - (Z^3 - Z*P1)/Z^3; Z=Fn1(Z^Fn2(Z*P1) + A)*Z",
    137: "Z=Fn1(Z); Z=Z*Z + Fn2(P1/Z) + C",
    138: "Z=Fn1(Z); Z=((Z + P2)*Z + Fn2(Z*Z^Sin(Z*P1)) + C)^2",
    139: "Z=Fn1(Z); Z=P1/Z*C - Z*Z^Fn2(Z*P2) + C",
    140: "Z=Fn1(Z*P2)*Z*Z + P1 + Fn2(Z*P3)*C + C",
    141: "F=Fn1(Z); Z=Z^F*P3 + Fn2(Z^3/C)*P1 + F*Z*Z*P2 + C",
    142: "Z=Fn1(Z); K=C*P1; W=Z*Z; Z=Fn2(W + P3)*W + Z^Fn2(Z + P2)*K + K",
    143: "K=P1*Log(C^5): Z=Fn1(Z); T=Z*P2 + K; Z=Fn2((P3 - T*T)/(P3 + T*T))*K",
    144: "Z°=0: Z=Fn1(Z); odd steps Z=((P1-1-P3)*Z^P1 + P2)/(P1*Z^(P1-1-P3)); even steps Z=Fn2(Z)*Z + C",
    147: "C1=C*(0.01*P1 + 0.995); Z=Z*(0.01*P2 + 0.995), part by part; Z=Fn2(Sinh(Z)*Z) - Fn1(C1)^2",
    148: "W=Z*Z; Z=Fn1((W + C)*P1)/Fn2((W*Z + C + Z*C)*P2)",
}


def fail(msg):
    sys.stderr.write("gen_formula_table: " + msg + "\n")
    sys.exit(1)


def catalogue_section(text):
    """The lines of the catalogue section: from its heading to the next one."""
    lines = text.splitlines()
    start = None
    for i, line in enumerate(lines):
        if line.startswith("# ") and "formula table" in line.lower():
            start = i
            break
    if start is None:
        fail("no level-one heading naming a formula table in the input")
    end = len(lines)
    for i in range(start + 1, len(lines)):
        if lines[i].startswith("# "):
            end = i
            break
    return lines[start:end]


NUM = r"(-?\d+(?:\.\d+)?)"
ROW_RE = re.compile(
    r'^\| (\d+) \| (-?\d+) \| (\d+) \| "(.*)" \| ' + NUM + r" \| " + NUM + r" \| " + NUM +
    r" \| (\d+) \| ([01]) \| (\d+) \| (\d+) \| (\d+) \|$")
TEXT_RE = re.compile(r'^\| (\d+) \| "(.*)" \|$')
GROUPS_RE = re.compile(r"^`FormulaGroupNames`:.*?in this order: (.*?)\. The tree")


def parse(section):
    rows, texts, groups = [], {}, None
    for line in section:
        m = ROW_RE.match(line)
        if m:
            g = m.groups()
            rows.append({
                "index": int(g[0]), "number": int(g[1]), "group": int(g[2]), "name": g[3],
                "left": g[4], "top": g[5], "width": g[6], "params": int(g[7]),
                "julia": g[8] == "1", "fns": int(g[9]), "fn1": int(g[10]), "fn2": int(g[11]),
            })
            continue
        m = TEXT_RE.match(line)
        if m:
            number = int(m.group(1))
            if number in texts:
                fail("text of formula %d given twice" % number)
            texts[number] = m.group(2)
            continue
        m = GROUPS_RE.match(line)
        if m:
            groups = re.findall(r'"([^"]*)"', m.group(1))
    return rows, texts, groups


def check(rows, texts, groups):
    if len(rows) != ROW_COUNT:
        fail("expected %d rows, found %d" % (ROW_COUNT, len(rows)))
    for i, r in enumerate(rows):
        if r["index"] != i:
            fail("row %d out of order" % i)
    if groups is None or len(groups) != GROUP_COUNT:
        fail("expected %d group titles" % GROUP_COUNT)
    for t in groups:
        if len(t) > GROUP_TITLE_MAX:
            fail("group title too long: %r" % t)
    seen = set()
    for r in rows:
        if r["number"] == -1:
            if r["group"] != 0 or r["name"] != "-":
                fail("malformed separator row %d" % r["index"])
            continue
        if not 1 <= r["group"] <= GROUP_COUNT:
            fail("row %d: group %d out of range" % (r["index"], r["group"]))
        if r["number"] in seen:
            fail("formula %d listed twice" % r["number"])
        seen.add(r["number"])
        if len(r["name"]) > NAME_MAX:
            fail("row %d: name longer than %d characters" % (r["index"], NAME_MAX))
    for n in texts:
        if n not in seen:
            fail("text for formula %d, which has no row" % n)
    for n in OWN_TEXTS:
        if n in texts:
            fail("formula %d has a catalogue text and an own text" % n)
        if n not in seen:
            fail("own text for formula %d, which has no row" % n)
    for n in seen:
        t = texts.get(n, OWN_TEXTS.get(n))
        if t is None:
            fail("formula %d has no text" % n)
        if len(t) > TEXT_MAX:
            fail("text of formula %d longer than %d characters" % (n, TEXT_MAX))


def c_string(s):
    out = s.replace("\\", "\\\\").replace('"', '\\"')
    for ch in out:
        if ord(ch) < 0x20:
            fail("control character in %r" % s)
    return '"' + out + '"'


def c_float(v):
    if "." not in v:
        v += ".0"
    return v + "f"


def emit(rows, texts, groups):
    out = []
    w = out.append
    w("// Built-in formula catalogue. Generated by scripts/gen_formula_table.py; do not edit.")
    w("// String literals are UTF-8.")
    w("")
    w('#include "kernels/formulatable.h"')
    w("")
    w("const std::array<const char*, kFormulaGroupCount> FormulaGroupNames = {{")
    for t in groups:
        w("    %s," % c_string(t))
    w("}};")
    w("")
    w("// Group, Number, Name, ViewX, ViewY, ViewWidth, ParamCount, JuliaMode, FnCount,")
    w("// DefaultFn1, DefaultFn2, Text")
    w("const std::array<TFormulaInfo, kFormulaTableSize> FormulaTable = {{")
    for r in rows:
        if r["number"] == -1:
            text = ""
        else:
            text = texts.get(r["number"], OWN_TEXTS.get(r["number"]))
        w("    /* %3d */ {%d, %d, %s, %s, %s, %s, %d, %s, %d, %d, %d," % (
            r["index"], r["group"], r["number"], c_string(r["name"]), c_float(r["left"]),
            c_float(r["top"]), c_float(r["width"]), r["params"],
            "true" if r["julia"] else "false", r["fns"], r["fn1"], r["fn2"]))
        w("               %s}," % c_string(text))
    w("}};")
    w("")
    w("int FormulaIndexOf(int number)")
    w("{")
    w("    for (int i = 0; i < kFormulaTableSize; ++i)")
    w("        if (FormulaTable[i].Number == number)")
    w("            return i;")
    w("    return 0;")
    w("}")
    w("")
    w("const char* FormulaGroupName(int group)")
    w("{")
    w("    if (group < 1 || group > kFormulaGroupCount)")
    w('        return "";')
    w("    return FormulaGroupNames[group - 1];")
    w("}")
    return "\n".join(out) + "\n"


def main(argv):
    if len(argv) not in (2, 3):
        sys.stderr.write("usage: gen_formula_table.py CATALOGUE.md [OUTPUT.cpp]\n")
        return 2
    with open(argv[1], encoding="utf-8") as f:
        section = catalogue_section(f.read())
    rows, texts, groups = parse(section)
    check(rows, texts, groups)
    code = emit(rows, texts, groups)
    if len(argv) == 3:
        with open(argv[2], "w", encoding="utf-8", newline="\n") as f:
            f.write(code)
    else:
        sys.stdout.write(code)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
