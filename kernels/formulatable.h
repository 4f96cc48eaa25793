#pragma once

// The built-in escape-time formula catalogue: for every formula its group in
// the formula tree, its number (the kernel that CalcFormula runs), display
// name, default view, how many parameter pairs and function selectors the
// selection dialog shows, whether it may be shown in Julia form, its default
// function selectors and a one-line text of the formula.
//
// Constant data, generated into formulatable.cpp by scripts/gen_formula_table.py.
// All strings are UTF-8 (use QString::fromUtf8 to show them).

#include <array>
#include <cstdint>

struct TFormulaInfo {
    int32_t Group;       // 1..8: index of the group title; 0 for a separator row
    int32_t Number;      // formula number; -1 for a separator row
    const char* Name;    // display name in the tree (at most 31 characters)
    float ViewX;         // default view: left edge in the plane
    float ViewY;         // default view: top edge
    float ViewWidth;     // default view: width
    int32_t ParamCount;  // 0..4: parameter pairs P1..P4 the dialog shows
    bool JuliaMode;      // the formula may be shown in Julia form
    int32_t FnCount;     // 0..2: function selectors Fn1, Fn2 the dialog shows
    int32_t DefaultFn1;  // selector code set into Function1 when the formula is chosen
    int32_t DefaultFn2;  // selector code set into Function2
    const char* Text;    // the formula in display notation (at most 127 characters)
};

inline constexpr int kFormulaTableSize = 156;  // 147 formulas and 9 separator rows
inline constexpr int kFormulaGroupCount = 8;

// The rows in tree order. Separator rows have Group 0, Number -1, Name "-",
// view (-2.4, 2.4, 4.8), all counts 0 and an empty Text.
extern const std::array<TFormulaInfo, kFormulaTableSize> FormulaTable;

// Group titles: FormulaGroupNames[g - 1] is the title of Group g (1..8).
extern const std::array<const char*, kFormulaGroupCount> FormulaGroupNames;

// Index (0..155) of the first row whose Number equals `number`; 0 (the row of
// "Classic Mandelbrot") when there is none.
int FormulaIndexOf(int number);

// Title of group 1..8; "" for any other value.
const char* FormulaGroupName(int group);
