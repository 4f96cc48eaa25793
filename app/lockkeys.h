#pragma once
// The state of the Num Lock and Caps Lock keys, for the editors' status panels.

struct TLockKeys
{
    bool NumLock = false;
    bool CapsLock = false;
};

// Reads the state from the display server where it can be read (an X11 session); false where
// the platform does not tell it (Wayland, the offscreen platform), the state then unknown.
bool ReadLockKeys(TLockKeys &keys);

// The modifier bit of the key whose symbol is keysym, from the server's modifier map
// (keycodesPerModifier keycodes for each of the 8 modifiers, 0 for unused) and its keyboard
// map (keysymsPerKeycode symbols for each keycode from minKeycode on); 0 when no modifier holds
// that key.
unsigned ModifierMaskOfKeysym(unsigned keysym, const unsigned char *modifierKeycodes, int keycodesPerModifier,
                              const unsigned *keysyms, int keysymsPerKeycode, int minKeycode, int keycodeCount);
