#pragma once
// A rewrite of the assembly text that the Pascal compiler writes for a formula library, applied
// before it is assembled (program/mvasm.cpp sits in the compile as the assembler).
//
// The compiler copies every record of more than 24 bytes with `rep movsq`, and TComplex is 32
// bytes, so each `Z := CAdd(...)` in a formula pays the start-up cost of a string instruction.
// A copy of two to four quadwords becomes that many plain load/store pairs through %rcx, and
// %rsi, %rdi and %rcx are left as `rep movsq` leaves them (advanced by the length, count 0),
// with the flags untouched: the copied bytes and every register after the sequence are the
// same. Anything that does not match the three-line form exactly is left as it is.
#include <string>
#include <string_view>

// The rewritten text; `replaced` (when given) receives the number of copies rewritten.
std::string ExpandSmallBlockCopies(std::string_view text, int *replaced = nullptr);
