// Zarvex::Menu: a popup menu that a control asks the root for, fills, shows
// and destroys. The chosen item reaches the control afterwards through its
// menuCommand. Window thread only.
#pragma once

#include "render/NoCopy.h"

namespace Zarvex {

class Menu : public NoCopy {
public:
    virtual ~Menu() = default;
    // An ampersand marks the next character as the item's access key ("&&" is
    // a literal one). A disabled item is shown greyed and cannot be chosen.
    virtual void addItem(const char* text, int id, bool enabled) = 0;
    // An enabled item with a check mark before its text when checked.
    virtual void addCheckItem(const char* text, int id, bool checked) = 0;
    virtual void addSeparator() = 0;
    // An item that opens a menu of its own, filled through the pointer
    // returned (owned by this menu) before show; its items' commands go to
    // the same owner.
    virtual Menu* addSubmenu(const char* text) = 0;
    // Shows the menu centred on (x, y) relative to the owner's top-left
    // corner and returns when it has closed; callers ignore the result.
    virtual int show(int x, int y) = 0;
};

}  // namespace Zarvex
