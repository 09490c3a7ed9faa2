// The control tree without a window: hit testing, dispatch with coordinate
// translation, hover and leave order, the upward requests, destruction order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/UiTestSupport.h"
#include "ui/Container.h"

namespace {

using Log = std::vector<std::string>;

// Records every event with the local coordinates it got.
class Probe : public Zarvex::Control {
public:
    // The log is held by reference and written to even in the destructor, so the tests declare
    // their Log before the root: locals are destroyed in reverse order, and the log outlives the
    // controls. With takesHits false the probe refuses each point, including those inside its
    // rectangle.
    Probe(Zarvex::Container* parent, const char* name, int x, int y, unsigned w, unsigned h, Log& log,
          bool takesHits = true)
        : Control(parent, x, y, w, h), name(name), log(log), takesHits(takesHits) {}
    ~Probe() override { log.push_back(name + " destroyed"); }
    bool hitTest(int, int) override { return takesHits; }
    bool mouseMove(int x, int y, unsigned m) override { return note("move", x, y, m); }
    bool mouseDown(int x, int y, int b, unsigned m) override { return note("down" + std::to_string(b), x, y, m); }
    bool mouseUp(int x, int y, int b, unsigned m) override { return note("up" + std::to_string(b), x, y, m); }
    bool mouseWheel(int x, int y, float n, unsigned m) override {
        // The notches are cut to a whole number for the log, so -1.0 becomes "wheel-1".
        return note("wheel" + std::to_string(static_cast<int>(n)), x, y, m);
    }
    void mouseLeave() override { log.push_back(name + " leave"); }

    std::string name;
    Log& log;
    bool takesHits;

private:
    // Builds entries such as "leaf down2 2,3 m1": name, event with its button, local position,
    // modifier bits. Returning true reports the event as handled, which is what the dispatch tests
    // see at the root.
    bool note(const std::string& what, int x, int y, unsigned m) {
        log.push_back(name + " " + what + " " + std::to_string(x) + "," + std::to_string(y) + " m" +
                      std::to_string(m));
        return true;
    }
};

class ProbeBox : public Zarvex::Container {
public:
    ProbeBox(Zarvex::Container* parent, const char* name, int x, int y, unsigned w, unsigned h, Log& log)
        : Container(parent, x, y, w, h), name(name), log(log) {}
    ~ProbeBox() override { log.push_back(name + " destroyed"); }
    // Logs its own entry before the base class passes the leave on to the hovered child, so "box
    // leave" comes ahead of "a leave" in the expected logs.
    void mouseLeave() override {
        log.push_back(name + " leave");
        Container::mouseLeave();
    }
    std::string name;
    Log& log;
};

// The children overlap on purpose: "refusing" and "under" share one rectangle, and "first" (x 100
// to 139) and "second" (x 120 to 159) both cover x = 125. The answer therefore depends on creation
// order and on each child's own hit test, not on the rectangle alone.
TEST(ControlTree, HitTestingTakesTheFirstChildWhoseRectangleAndTestAccept) {
    Log log;
    UiTest::TestRoot root(200, 100);
    Probe* a = new Probe(&root, "a", 10, 10, 20, 20, log);
    new Probe(&root, "refusing", 50, 10, 20, 20, log, false);
    Probe* under = new Probe(&root, "under", 50, 10, 20, 20, log);
    Probe* first = new Probe(&root, "first", 100, 10, 40, 40, log);
    new Probe(&root, "second", 120, 10, 40, 40, log);
    Probe* hidden = new Probe(&root, "hidden", 170, 10, 20, 20, log);
    hidden->visible = false;
    Probe* disabled = new Probe(&root, "disabled", 170, 40, 20, 20, log);
    disabled->enabled = false;

    struct Case {
        const char* what;
        int x, y;
        Zarvex::Control* expected;
    };
    // Child a starts at 10 and is 20 wide and high, so 10 to 29 are inside and 10 + 20 = 30 is the
    // first coordinate outside.
    const Case cases[] = {
        {"top-left corner is inside", 10, 10, a},
        {"last column and row are inside", 29, 29, a},
        {"dx equal to the width is outside", 30, 10, nullptr},
        {"dy equal to the height is outside", 10, 30, nullptr},
        {"left of the child is outside", 9, 15, nullptr},
        {"above the child is outside", 15, 9, nullptr},
        {"a refused point goes on to the next child", 55, 15, under},
        {"overlap: the first created wins", 125, 15, first},
        {"invisible children are not found", 175, 15, nullptr},
        {"disabled children are not found", 175, 45, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(root.childAt(c.x, c.y), c.expected);
        // A container takes a point exactly where one of its children does, so its empty areas let
        // the point through to whatever lies behind.
        EXPECT_EQ(root.hitTest(c.x, c.y), c.expected != nullptr);
    }
}

// The leaf sits at 5,7 in a box at 20,30, so its origin is 25,37 at the root. The press at 27,40
// must reach it as 2,3, and the move at 34,46 as 9,9, its last pixel.
TEST(ControlTree, DispatchTranslatesCoordinatesDownTheChain) {
    Log log;
    UiTest::TestRoot root(200, 100);
    ProbeBox* box = new ProbeBox(&root, "box", 20, 30, 100, 60, log);
    new Probe(box, "leaf", 5, 7, 10, 10, log);

    EXPECT_TRUE(root.mouseDown(27, 40, 2, Zarvex::kModShift));
    EXPECT_TRUE(root.mouseUp(26, 39, 1, 0));
    // Shift alone is logged as m1 above; with control added the bits combine to m3.
    EXPECT_TRUE(root.mouseWheel(25, 37, -1.0f, Zarvex::kModControl | Zarvex::kModShift));
    EXPECT_TRUE(root.mouseMove(34, 46, 0));
    EXPECT_EQ(log, (Log{"leaf down2 2,3 m1", "leaf up1 1,2 m0", "leaf wheel-1 0,0 m3", "leaf move 9,9 m0"}));
    EXPECT_EQ(Zarvex::absoluteX(box->children[0]), 25);
    EXPECT_EQ(Zarvex::absoluteY(box->children[0]), 37);

    log.clear();
    // Inside the box but on no leaf: the box does not take the point, so the root has no target either.
    EXPECT_FALSE(root.mouseDown(100, 80, 1, 0));
    // The refused press still ends the hover that the earlier events left on the box and the leaf,
    // and both hear of it.
    EXPECT_EQ(log, (Log{"box leave", "leaf leave"}));
}

// Both the events and the leaves go into one log, so its order proves that the old child is told
// first. Within the box only "a" hears a leave when "b" takes over; moving on to "c" takes the
// hover from the box itself, and the box passes the leave down to "b".
TEST(ControlTree, TheChildLosingTheHoverHearsItBeforeTheNextOneGetsTheEvent) {
    Log log;
    UiTest::TestRoot root(200, 100);
    ProbeBox* box = new ProbeBox(&root, "box", 0, 0, 100, 100, log);
    new Probe(box, "a", 0, 0, 10, 10, log);
    new Probe(box, "b", 20, 0, 10, 10, log);
    new Probe(&root, "c", 150, 0, 10, 10, log);

    root.mouseMove(1, 1, 0);
    root.mouseMove(2, 2, 0);  // same child: no leave
    root.mouseMove(21, 1, 0);
    root.mouseMove(151, 1, 0);  // leaving the box clears its chain
    EXPECT_FALSE(root.mouseMove(190, 90, 0));
    EXPECT_EQ(log, (Log{"a move 1,1 m0", "a move 2,2 m0", "a leave", "b move 1,1 m0", "box leave", "b leave",
                        "c move 1,1 m0", "c leave"}));
    // Each container keeps its own hovered child, so both levels are checked for a leftover
    // pointer.
    EXPECT_EQ(root.hovered, nullptr);
    EXPECT_EQ(box->hovered, nullptr);
}

// The first leave runs down from the root through the box to "a" and clears the pointers on its
// way, so the second finds nothing to tell and adds no entry.
TEST(ControlTree, LeavingTheRootClearsTheWholeHoveredChain) {
    Log log;
    UiTest::TestRoot root(200, 100);
    ProbeBox* box = new ProbeBox(&root, "box", 0, 0, 100, 100, log);
    new Probe(box, "a", 0, 0, 10, 10, log);
    root.mouseMove(1, 1, 0);
    log.clear();
    root.mouseLeave();
    root.mouseLeave();  // nothing hovered any more
    EXPECT_EQ(log, (Log{"box leave", "a leave"}));
}

// The probe does not override the double click, so it arrives as a press with the same button and
// modifiers, and still in local coordinates: 12 - 10 = 2 and 13 - 10 = 3.
TEST(ControlTree, DoubleClickActsAsASecondPressUnlessOverridden) {
    Log log;
    UiTest::TestRoot root(100, 100);
    new Probe(&root, "a", 10, 10, 10, 10, log);
    EXPECT_TRUE(root.doubleClick(12, 13, 1, 2));
    EXPECT_EQ(log, (Log{"a down1 2,3 m2"}));
}

// The leaf and the box answer none of these requests themselves; the root, two levels up from the
// leaf, records or decides them. The control in question travels along as an argument, so it is
// not lost on the way through the box.
TEST(ControlTree, RequestsTravelUpToTheRoot) {
    Log log;
    UiTest::TestRoot root(100, 100);
    ProbeBox* box = new ProbeBox(&root, "box", 0, 0, 100, 100, log);
    Probe* leaf = new Probe(box, "leaf", 0, 0, 10, 10, log);

    leaf->redraw();
    EXPECT_EQ(root.redraws, 1);
    leaf->visible = false;
    leaf->redraw();  // an invisible control passes no redraw on
    EXPECT_EQ(root.redraws, 1);

    box->captureMouse(leaf);
    EXPECT_EQ(root.captured, leaf);
    EXPECT_TRUE(box->hasMouseCapture(leaf));
    // The root returns the prepared answer and records the question as "caption|text", the reverse
    // of the argument order.
    root.confirmAnswer = false;
    EXPECT_FALSE(leaf->confirm("text", "caption"));
    EXPECT_EQ(root.questions, (std::vector<std::string>{"caption|text"}));
    // The caller owns the menu it gets, hence the unique_ptr.
    std::unique_ptr<Zarvex::Menu> menu(box->createMenu(leaf));
    ASSERT_NE(menu, nullptr);
    menu->show(1, 2);
    ASSERT_EQ(root.menus.size(), 1u);
    EXPECT_EQ(root.menus[0].owner, leaf);
    root.menuTarget = leaf;
    EXPECT_TRUE(box->isMenuTarget(leaf));
    // The root compares the control it is asked about, not the one that passed the question on.
    EXPECT_FALSE(box->isMenuTarget(box));
}

TEST(ControlTree, AnEmptyContainerHandlesNothing) {
    // A null parent makes this container the root, so its requests have nowhere further to go.
    // With no children it refuses even points inside its own rectangle.
    Zarvex::Container lonely(nullptr, 0, 0, 50, 50);
    EXPECT_FALSE(lonely.mouseDown(1, 1, 1, 0));
    EXPECT_FALSE(lonely.mouseWheel(1, 1, 1.0f, 0));
    EXPECT_FALSE(lonely.hitTest(1, 1));
    // A root that implements no request gives the cautious answers.
    EXPECT_EQ(lonely.createMenu(&lonely), nullptr);
    EXPECT_FALSE(lonely.confirm("text", "caption"));
    EXPECT_FALSE(lonely.hasMouseCapture(&lonely));
}

// A container deletes its children from the back of the list, and each goes with its whole subtree
// before the next: "last", then "middle" with inner2 and inner1, then "first".
TEST(ControlTree, ChildrenAreDestroyedLastCreatedFirstAndDepthFirst) {
    Log log;
    {
        // The root lives on the stack in an inner block, so the tree is gone by the time the log
        // is compared.
        ProbeBox root(nullptr, "root", 0, 0, 100, 100, log);
        new Probe(&root, "first", 0, 0, 1, 1, log);
        ProbeBox* middle = new ProbeBox(&root, "middle", 0, 0, 1, 1, log);
        new Probe(middle, "inner1", 0, 0, 1, 1, log);
        new Probe(middle, "inner2", 0, 0, 1, 1, log);
        new Probe(&root, "last", 0, 0, 1, 1, log);
    }
    // A container's own destructor body runs before its children go.
    EXPECT_EQ(log, (Log{"root destroyed", "last destroyed", "middle destroyed", "inner2 destroyed",
                        "inner1 destroyed", "first destroyed"}));
}

}  // namespace
