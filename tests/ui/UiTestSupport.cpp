/*
 * Feeds events to controls without a window and records what they ask of their surroundings. An
 * event goes to the captured control if there is one, otherwise into the root's own dispatch. A
 * menu collects its items while it is filled and hands the root a copy when shown. The panel
 * connects log, effect, root and frame in that order, and its teardown removes the control tree
 * before the effect.
 */
#include "tests/ui/UiTestSupport.h"

#include <cstdio>
#include <memory>
#include <utility>

namespace UiTest {

namespace {

class RecordingMenu : public Zarvex::Menu {
public:
    RecordingMenu(TestRoot& root, Zarvex::Control* owner) : root(root) { shown.owner = owner; }
    void addItem(const char* text, int id, bool enabled) override { shown.items.push_back({text, id, enabled, false}); }
    void addCheckItem(const char* text, int id, bool checked) override {
        shown.items.push_back({text, id, true, checked});
    }
    void addSeparator() override { shown.items.push_back({"", 0, false, false}); }
    Zarvex::Menu* addSubmenu(const char* text) override {
        shown.items.push_back({text, -1, true, false});
        // The entry is remembered by index because later additions may move the items in memory.
        // The unique_ptr keeps the returned submenu at its address when this list grows.
        submenus.emplace_back(shown.items.size() - 1, std::make_unique<RecordingMenu>(root, shown.owner));
        return submenus.back().second.get();
    }
    int show(int x, int y) override {
        shown.x = x;
        shown.y = y;
        // Recorded at the moment of showing; the call then returns at once, with no menu loop.
        root.menus.push_back(collected());
        return 0;
    }

private:
    // Submenus are filled after addSubmenu has returned, so their items can be joined to the
    // entries only here, recursively for deeper levels.
    ShownMenu collected() const {
        ShownMenu all = shown;
        for (const auto& sub : submenus) all.items[sub.first].submenu = sub.second->collected().items;
        return all;
    }
    TestRoot& root;
    ShownMenu shown;
    std::vector<std::pair<std::size_t, std::unique_ptr<RecordingMenu>>> submenus;
};

}  // namespace

void TestRoot::captureMouse(Zarvex::Control* control) {
    // Null releases the capture and notifies the holder too; a control capturing again gets no
    // notice. During captureLost, captured still names the old holder.
    if (captured && captured != control) captured->captureLost();
    captured = control;
}

// The root keeps no pointer to the new menu; what show records is a copy that outlives it.
Zarvex::Menu* TestRoot::createMenu(Zarvex::Control* owner) { return new RecordingMenu(*this, owner); }

bool TestRoot::sendMove(int x, int y, unsigned modifiers) {
    // With the captured control at absolute (100, 20), a move to (90, 25) arrives as (-10, 5), so
    // a drag continues outside its bounds.
    if (captured) return captured->mouseMove(x - absoluteX(captured), y - absoluteY(captured), modifiers);
    return mouseMove(x, y, modifiers);
}

bool TestRoot::sendDown(int x, int y, int button, unsigned modifiers) {
    if (captured) return captured->mouseDown(x - absoluteX(captured), y - absoluteY(captured), button, modifiers);
    return mouseDown(x, y, button, modifiers);
}

bool TestRoot::sendUp(int x, int y, int button, unsigned modifiers) {
    if (captured) return captured->mouseUp(x - absoluteX(captured), y - absoluteY(captured), button, modifiers);
    return mouseUp(x, y, button, modifiers);
}

bool TestRoot::sendDoubleClick(int x, int y, int button, unsigned modifiers) {
    if (captured)
        return captured->doubleClick(x - absoluteX(captured), y - absoluteY(captured), button, modifiers);
    return doubleClick(x, y, button, modifiers);
}

bool TestRoot::sendWheel(int x, int y, float notches, unsigned modifiers) {
    if (captured) return captured->mouseWheel(x - absoluteX(captured), y - absoluteY(captured), notches, modifiers);
    return mouseWheel(x, y, notches, modifiers);
}

Panel::Panel() : Panel(std::nullopt) {}

Panel::Panel(Zarvex::EditorScale scale) : Panel(std::optional<Zarvex::EditorScale>(scale)) {}

Panel::Panel(std::optional<Zarvex::EditorScale> scale) {
    // Attached before the effect exists, so that host calls made while it is constructed already
    // have a log.
    TestSupport::setHostLog(&log);
    reverb.reset(new Reverb(TestSupport::hostCallback));
    // The scale has to be set before getRect, whose rectangle sizes the root.
    if (scale) editor().setScale(*scale);
    ERect* rect = nullptr;
    editor().getRect(&rect);
    root.width = static_cast<unsigned>(rect->right);
    root.height = static_cast<unsigned>(rect->bottom);
    frame = new Zarvex::PlugFrame(&root, &editor());
    reverb->build(frame);
    // The tick delivers what building left pending, and the clear drops the host calls of the
    // setup, so a test starts with an empty log.
    tick();
    log.calls.clear();
}

Panel::~Panel() {
    // The tree goes while the effect still exists, as the editor's window does.
    while (!root.children.empty()) {
        delete root.children.back();
        root.children.pop_back();
    }
    // The effect goes while the log is still attached, and the log is detached before the member
    // itself is destroyed.
    reverb.reset();
    TestSupport::setHostLog(nullptr);
}

// Other opcodes are passed over. %g drops trailing zeros, so a value of 1 on parameter 3 reads
// "a3=1".
std::vector<std::string> Panel::edits() const {
    std::vector<std::string> out;
    char text[48];
    for (const TestSupport::HostLog::Call& c : log.calls) {
        if (c.opcode == audioMasterBeginEdit)
            std::snprintf(text, sizeof text, "b%d", c.index);
        else if (c.opcode == audioMasterEndEdit)
            std::snprintf(text, sizeof text, "e%d", c.index);
        else if (c.opcode == audioMasterAutomate)
            std::snprintf(text, sizeof text, "a%d=%g", c.index, double(c.opt));
        else
            continue;
        out.push_back(text);
    }
    return out;
}

}  // namespace UiTest
