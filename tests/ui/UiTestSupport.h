// Fixtures of the editor tests that need no window: a root container that
// records what comes up the tree, a menu that records its items, and the
// reverb's panel built on that root.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "reverb/Reverb.h"
#include "tests/TestSupport.h"
#include "ui/Container.h"
#include "ui/Menu.h"
#include "ui/PlugEditVST.h"
#include "ui/PlugFrame.h"

namespace UiTest {

struct MenuItem {
    MenuItem(std::string text = {}, int id = 0, bool enabled = false, bool checked = false)
        : text(std::move(text)), id(id), enabled(enabled), checked(checked) {}
    std::string text;  // "" for a separator
    int id;            // -1 for an item that opens a submenu
    bool enabled;
    bool checked;
    std::vector<MenuItem> submenu;
};

struct ShownMenu {
    Zarvex::Control* owner = nullptr;
    std::vector<MenuItem> items;
    int x = 0, y = 0;  // relative to the owner, as show got them
};

// Stands in for the window wrapper: capture with its loss, menus, questions
// and repaint requests, recorded. Events sent through send* go to the
// captured control directly, as the wrapper does.
class TestRoot : public Zarvex::Container {
public:
    TestRoot(unsigned width = 560, unsigned height = 110) : Container(nullptr, 0, 0, width, height) {}

    bool confirm(const char* text, const char* caption) override {
        questions.push_back(std::string(caption) + "|" + text);
        return confirmAnswer;
    }
    void redraw() override { ++redraws; }
    void captureMouse(Zarvex::Control* control) override;
    bool hasMouseCapture(Zarvex::Control* control) override { return control && control == captured; }
    Zarvex::Menu* createMenu(Zarvex::Control* owner) override;
    bool isMenuTarget(Zarvex::Control* control) override { return control && control == menuTarget; }

    // Client coordinates.
    bool sendMove(int x, int y, unsigned modifiers = 0);
    bool sendDown(int x, int y, int button, unsigned modifiers = 0);
    bool sendUp(int x, int y, int button, unsigned modifiers = 0);
    bool sendDoubleClick(int x, int y, int button, unsigned modifiers = 0);
    bool sendWheel(int x, int y, float notches, unsigned modifiers = 0);

    Zarvex::Control* captured = nullptr;
    Zarvex::Control* menuTarget = nullptr;
    std::vector<ShownMenu> menus;
    std::vector<std::string> questions;  // "caption|text"
    bool confirmAnswer = true;
    int redraws = 0;
};

// A Reverb whose editor frame hangs on a TestRoot, with the panel built and
// the host's calls recorded.
class Panel {
public:
    // The editor opened at the size it chooses itself (settings, system), or
    // at scale when one is given; the root and frame at that size.
    Panel();
    explicit Panel(Zarvex::EditorScale scale);
    ~Panel();
    Panel(const Panel&) = delete;
    Panel& operator=(const Panel&) = delete;

    Zarvex::PlugEditVST& editor() { return *static_cast<Zarvex::PlugEditVST*>(reverb->getEditor()); }
    // The nth child the builder made (0 to 6 knobs, 7 the switch).
    Zarvex::Control* control(std::size_t n) { return frame->children.at(n); }
    // Delivers changed values as the 10 ms timer would.
    void tick() { frame->tick(); }
    // The host calls of one kind, in order.
    std::vector<TestSupport::HostLog::Call> calls(VstInt32 opcode) const { return log.of(opcode); }
    // Every begin edit, automate and end edit, in order: "b3", "a3=0.5", "e3".
    std::vector<std::string> edits() const;

    TestSupport::HostLog log;
    std::unique_ptr<Reverb> reverb;
    TestRoot root;
    Zarvex::PlugFrame* frame = nullptr;  // owned by root

private:
    explicit Panel(std::optional<Zarvex::EditorScale> scale);
};

}  // namespace UiTest
