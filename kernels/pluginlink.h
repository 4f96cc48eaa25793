#pragma once
// The bound plug-in formula library's entry points, set by the engine's start-up and read by
// the plug-in formula adapter (null while no library is bound).
#include "plugin/vardok01.h"

#include <atomic>

extern std::atomic<TPluginFormulaProc> PluginFormulaProc;
extern std::atomic<TPluginTotalProc> PluginTotalProc;
