// The Win32 half of WinMenu: a native popup menu.
#include <windows.h>

#include "ui/WinMenu.h"

namespace Zarvex {

void WinMenu::createNative() { native = CreatePopupMenu(); }

void WinMenu::destroyNative() noexcept {
    if (native && !attached) DestroyMenu(static_cast<HMENU>(native));
    native = nullptr;
}

// A failed append leaves the item out.
void WinMenu::appendNative(const Item& item) {
    if (!native) return;
    HMENU menu = static_cast<HMENU>(native);
    if (item.separator) {
        AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    } else if (item.submenu) {
        // The parent destroys it with itself, once attached.
        if (item.submenu->native && AppendMenuA(menu, MF_STRING | MF_POPUP,
                                                reinterpret_cast<UINT_PTR>(item.submenu->native), item.text.c_str()))
            item.submenu->attached = true;
    } else {
        const UINT flags = (item.enabled ? MF_STRING : MF_GRAYED) | (item.checked ? MF_CHECKED : MF_UNCHECKED);
        AppendMenuA(menu, flags, static_cast<UINT_PTR>(item.id), item.text.c_str());
    }
}

}  // namespace Zarvex
