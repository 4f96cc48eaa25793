#pragma once
// The colouring filters as the filter lists show them: one entry per filter, in list order.
// Names are UTF-8 (use QString::fromUtf8 to show them), at most 35 characters, and unique:
// the dialogs find the number of a listed entry by its name.
#include <array>
#include <cstdint>
#include <string_view>

struct TFilterInfo
{
    int32_t Number;   // the filter number a record's Filter holds
    const char *Name; // the name shown in the lists
};

inline constexpr int kFilterTableSize = 118;
inline constexpr int kFilterNameMaxLength = 35; // characters

// Entry 0 is "None (default)" (number 0: no filter).
extern const std::array<TFilterInfo, kFilterTableSize> FilterTable;

// Index of the first entry whose Number is `number`; -1 when there is none.
int FilterTableIndexOf(int32_t number);

// Number of the first entry whose Name equals `name` exactly; -1 when there is none.
int32_t FilterNumberOfName(std::string_view name);
