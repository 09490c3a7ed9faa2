/*
 * Keeps a menu's items in a list and mirrors each one into the native menu as it is added. The add
 * methods fill an Item and pass it through append, so both sides keep the same order. Showing is
 * left to the wrapper.
 */
#include "ui/WinMenu.h"

#include "ui/Control.h"
#include "ui/Winwrapper.h"

namespace Zarvex {

WinMenu::WinMenu(Winwrapper* wrapper, Control* owner) : wrapper(wrapper), owner(owner) { createNative(); }

WinMenu::~WinMenu() { destroyNative(); }

void WinMenu::append(Item item) {
    entries.push_back(std::move(item));
    // Hands over the stored item, since the parameter has been moved from.
    appendNative(entries.back());
}

void WinMenu::addItem(const char* text, int id, bool enabled) {
    Item item;
    item.text = text ? text : "";
    item.id = id;
    item.enabled = enabled;
    append(std::move(item));
}

void WinMenu::addCheckItem(const char* text, int id, bool checked) {
    Item item;
    item.text = text ? text : "";
    item.id = id;
    item.checked = checked;
    append(std::move(item));
}

void WinMenu::addSeparator() {
    Item item;
    item.separator = true;
    append(std::move(item));
}

Menu* WinMenu::addSubmenu(const char* text) {
    Item item;
    item.text = text ? text : "";
    // Attached while still empty; the caller fills it through the returned pointer, which the
    // parent's item keeps alive.
    item.submenu = std::make_shared<WinMenu>(wrapper, owner);
    WinMenu* submenu = item.submenu.get();
    append(std::move(item));
    return submenu;
}

int WinMenu::show(int x, int y) {
    const int ox = owner ? owner->x + absoluteX(owner->parent) : 0;
    const int oy = owner ? owner->y + absoluteY(owner->parent) : 0;
    return wrapper ? wrapper->trackMenu(this, ox + x, oy + y) : 0;
}

// "Save &As" gives "Save ", 'A' and "s"; "R&&D" gives "R&D" without a key. A second marked letter
// stays plain text, and a lone ampersand at the end is dropped.
MenuLabel splitMenuLabel(const std::string& text) {
    MenuLabel label;
    std::string* part = &label.before;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '&' && i + 1 < text.size()) {
            const char next = text[++i];
            if (next == '&' || label.key) {
                *part += next;
            } else {
                label.key = next;
                part = &label.after;
            }
        } else if (c != '&') {
            *part += c;
        }
    }
    return label;
}

}  // namespace Zarvex
