/*
 * Holds the bound plug-in library's two entry points, both null until stored.
 */
#include "kernels/pluginlink.h"

std::atomic<TPluginFormulaProc> PluginFormulaProc{nullptr};
std::atomic<TPluginTotalProc> PluginTotalProc{nullptr};
