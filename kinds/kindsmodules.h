#pragma once
// The registrations of the window kinds in kinds/ (IFS, attractor, quaternion and orbit
// windows). The program's entry calls it once at start-up after RegisterAppModules(); calling
// it again is harmless.
void RegisterKindsModules();
