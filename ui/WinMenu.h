// Zarvex::WinMenu: the system's popup menu (Windows) or one of our own drawn
// with the renderer (Linux), shown through the wrapper that made it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/Menu.h"

namespace Zarvex {

class Control;
class Winwrapper;

class WinMenu : public Menu {
public:
    WinMenu(Winwrapper* wrapper, Control* owner);
    ~WinMenu() override;

    void addItem(const char* text, int id, bool enabled) override;
    void addCheckItem(const char* text, int id, bool checked) override;
    void addSeparator() override;
    Menu* addSubmenu(const char* text) override;
    int show(int x, int y) override;

    struct Item {
        std::string text;  // with its ampersands
        int id = 0;
        bool enabled = true;
        bool separator = false;
        bool checked = false;
        std::shared_ptr<WinMenu> submenu;  // for an item that opens a menu
    };
    const std::vector<Item>& items() const { return entries; }
    Control* menuOwner() const { return owner; }

    // The system's menu handle (HMENU on Windows, 0 on Linux).
    void* nativeMenu() const { return native; }

private:
    Winwrapper* wrapper;
    Control* owner;
    std::vector<Item> entries;
    void* native = nullptr;
    bool attached = false;  // a submenu: the native menu goes with its parent's

    // WinMenu_win32.cpp / WinMenu_x11.cpp.
    void createNative();
    void destroyNative() noexcept;
    void appendNative(const Item& item);
    void append(Item item);
};

// The parts of an item's text: what precedes the access key, the key (0 when
// none) and what follows, with "&&" turned into "&".
struct MenuLabel {
    std::string before;
    char key = 0;
    std::string after;
};
MenuLabel splitMenuLabel(const std::string& text);

}  // namespace Zarvex
