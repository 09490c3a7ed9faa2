// The Win32 half of WinMenu: a native popup menu.
#include <windows.h>

#include "ui/WinMenu.h"

namespace Zarvex {

void WinMenu::createNative() { native = CreatePopupMenu(); }

void WinMenu::destroyNative() noexcept {
    if (native) DestroyMenu(static_cast<HMENU>(native));
    native = nullptr;
}

// A failed append leaves the item out.
void WinMenu::appendNative(const Item& item) {
    if (!native) return;
    if (item.separator)
        AppendMenuA(static_cast<HMENU>(native), MF_SEPARATOR, 0, nullptr);
    else
        AppendMenuA(static_cast<HMENU>(native), item.enabled ? MF_STRING : MF_GRAYED, static_cast<UINT_PTR>(item.id),
                    item.text.c_str());
}

}  // namespace Zarvex
