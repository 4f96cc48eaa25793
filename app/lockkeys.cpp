/*
 * Reads the Caps Lock and Num Lock states from an X11 server through xcb when built with it, and
 * otherwise reports them unknown. ModifierMaskOfKeysym is a plain table search that takes no xcb
 * types. NumLockMask fetches the server's modifier map and keyboard map, checks their sizes and
 * hands both to that search. ReadLockKeys queries the pointer on the root window, whose mask
 * carries the modifier bits held at that moment. It then tests the Lock bit and whichever bit the
 * search found for Num Lock.
 */
#include "app/lockkeys.h"

#include <QGuiApplication>

#if defined(MV_HAVE_XCB) && QT_CONFIG(xcb)
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#endif

// The modifier map is 8 rows of keycodesPerModifier keycodes, and each keycode becomes a row of
// the keyboard map by subtracting minKeycode. Example: with minKeycode 8 and 2 symbols per
// keycode, keycode 77 reads keysyms[138] and keysyms[139]. A match found through modifier row 4
// returns 1u << 4 = 16. The first match in modifier order wins.
unsigned ModifierMaskOfKeysym(unsigned keysym, const unsigned char *modifierKeycodes, int keycodesPerModifier,
                              const unsigned *keysyms, int keysymsPerKeycode, int minKeycode, int keycodeCount)
{
    if (!modifierKeycodes || !keysyms || keycodesPerModifier < 1 || keysymsPerKeycode < 1)
        return 0;
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int k = 0; k < keycodesPerModifier; ++k) {
            const int keycode = modifierKeycodes[modifier * keycodesPerModifier + k];
            const int index = keycode - minKeycode;
            // Keycode 0 marks an unused slot, and keycodes outside the keyboard map are skipped so
            // the array is never read past its end.
            if (keycode == 0 || index < 0 || index >= keycodeCount)
                continue;
            for (int s = 0; s < keysymsPerKeycode; ++s)
                if (keysyms[index * keysymsPerKeycode + s] == keysym)
                    return 1u << modifier;
        }
    }
    return 0;
}

#if defined(MV_HAVE_XCB) && QT_CONFIG(xcb)

namespace {

// The caller must release xcb replies with free(), so each reply is held in a unique_ptr with this
// deleter.
struct FreeReply
{
    void operator()(void *p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

constexpr unsigned kNumLockKeysym = 0xff7f;

// The modifier that Num Lock sets on this server (usually Mod2).
unsigned NumLockMask(xcb_connection_t *c)
{
    const xcb_setup_t *setup = xcb_get_setup(c);
    const int minKeycode = setup->min_keycode;
    // Keycodes from min to max inclusive; for example, 8 to 255 gives 248 rows.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    Reply<xcb_get_modifier_mapping_reply_t> mods(
        xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr));
    Reply<xcb_get_keyboard_mapping_reply_t> keys(xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, static_cast<uint8_t>(count)), nullptr));
    // If either request fails, the result is 0, and Num Lock is then reported off.
    if (!mods || !keys)
        return 0;
    const int symbols = xcb_get_keyboard_mapping_keysyms_length(keys.get());
    const int perKeycode = keys->keysyms_per_keycode;
    // The keysym array must hold perKeycode entries for every keycode before the search indexes
    // it.
    if (perKeycode < 1 || symbols < perKeycode * count)
        return 0;
    const int perModifier = mods->keycodes_per_modifier;
    if (xcb_get_modifier_mapping_keycodes_length(mods.get()) < 8 * perModifier)
        return 0;
    // The casts below hand xcb's keycode and keysym arrays to the search as unsigned char and
    // unsigned, which holds only with these sizes.
    static_assert(sizeof(xcb_keycode_t) == 1 && sizeof(xcb_keysym_t) == sizeof(unsigned));
    return ModifierMaskOfKeysym(kNumLockKeysym, xcb_get_modifier_mapping_keycodes(mods.get()), perModifier,
                                reinterpret_cast<const unsigned *>(xcb_get_keyboard_mapping_keysyms(keys.get())),
                                perKeycode, minKeycode, count);
}

} // namespace

bool ReadLockKeys(TLockKeys &keys)
{
    // The result is null before the application exists and on platforms without an X11 native
    // interface.
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *c = x11 ? x11->connection() : nullptr;
    if (!c)
        return false;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!screen)
        return false;
    Reply<xcb_query_pointer_reply_t> pointer(xcb_query_pointer_reply(c, xcb_query_pointer(c, screen->root), nullptr));
    if (!pointer)
        return false;
    const unsigned numLock = NumLockMask(c);
    keys.CapsLock = (pointer->mask & XCB_MOD_MASK_LOCK) != 0;
    // When no modifier carries Num Lock, the mask is 0 and the state stays false rather than being
    // tested.
    keys.NumLock = numLock != 0 && (pointer->mask & numLock) != 0;
    return true;
}

#else

// Without xcb support, the keys are left untouched and the state is unknown.
bool ReadLockKeys(TLockKeys &) { return false; }

#endif
