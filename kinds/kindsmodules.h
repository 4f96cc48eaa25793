#pragma once
// The registrations of the window kinds that live in kinds/. The program's entry
// (program/main.cpp) calls it once at start-up, right after RegisterAppModules(). Calling it
// again is harmless.
void RegisterKindsModules();
