#pragma once
// The production folder's modules (animation, batch rendering, palette editor, preferences,
// textures, filters), registered with the main window's seams in one place.

void RegisterProductionModules();
