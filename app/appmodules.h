#pragma once
// The registrations of app/'s own modules: the window kinds, tools and services that live in
// this folder. The program's entry (program/main.cpp) calls it once at start-up, after the
// engine's modules and before any window exists, beside the registrations of the folders built
// on top of this one. Calling it again is harmless.
void RegisterAppModules();
