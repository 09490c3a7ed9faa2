// The X11 half of WinMenu: the items are kept by the portable part; the
// popup is a window of our own, drawn with the renderer and Vera.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cctype>

#include "ui/WinMenu.h"
#include "ui/X11Support.h"

namespace Zarvex {

// There is no system menu to mirror here: native stays null and the item list is the only record.
void WinMenu::createNative() {}
void WinMenu::destroyNative() noexcept {}
void WinMenu::appendNative(const Item&) {}

namespace X11 {

namespace {

// Sizes after the system menus' look at 100 %, scaled with the editor.
struct Metrics {
    EditorScale scale;
    int itemHeight, separatorHeight, border, pad, textLeft, textRight, baseline, minWidth, indent;
    explicit Metrics(EditorScale scale)
        : scale(scale), itemHeight(scaled(22, scale)), separatorHeight(scaled(9, scale)), border(scaled(1, scale)),
          pad(scaled(2, scale)), textLeft(scaled(28, scale)), textRight(scaled(28, scale)),
          baseline(scaled(15, scale)), minWidth(scaled(80, scale)), indent(scaled(4, scale)) {}
    // Scales the lengths that have no field of their own, such as the strokes of the tick and the
    // arrow.
    int operator()(int designed) const { return scaled(designed, scale); }
};
constexpr std::uint32_t kBackground = 0xFFF2F2F2, kFrame = 0xFF979797, kText = 0xFF000000,
                        kGreyText = 0xFF8C8C8C, kHighlight = 0xFF91C9F7, kGreyHighlight = 0xFFE0E0E0,
                        kSeparator = 0xFFC8C8C8;

struct Layout {
    explicit Layout(EditorScale scale) : m(scale) {}
    Metrics m;
    // Runs parallel to the items, separators included, so one index serves both.
    std::vector<int> top;  // of each entry, in popup pixels
    int width = 0, height = 0;
};

// Stacks the entries downwards from inside the border and padding. At 100 %, an item, a separator
// and an item get tops 3, 25 and 34, and the height is 56 + 2 + 1 = 59.
Layout layOut(const std::vector<MenuEntry>& items, PopupSurface& surface, EditorScale scale) {
    Layout l(scale);
    const Metrics& m = l.m;
    int widest = 0;
    int y = m.border + m.pad;
    for (const MenuEntry& item : items) {
        l.top.push_back(y);
        if (item.separator) {
            y += m.separatorHeight;
        } else {
            // Measured without the ampersands, just as drawing shows it.
            const MenuLabel label = splitMenuLabel(item.text);
            const std::string shown = label.before + (label.key ? std::string(1, label.key) : "") + label.after;
            widest = std::max(widest, surface.textWidth(shown));
            y += m.itemHeight;
        }
    }
    // At 100 % a widest text of 50 gives 50 + 28 + 28 + 6 = 112; one of 10 gives 72 and is raised
    // to the minimum of 80.
    l.width = std::max(widest + m.textLeft + m.textRight + 2 * (m.border + m.pad), m.minWidth);
    l.height = y + m.pad + m.border;
    return l;
}

// Returns the index of a separator or a disabled item too, so callers must check before choosing.
// Border and padding above and below the entries give -1.
int entryAt(const std::vector<MenuEntry>& items, const Layout& l, int x, int y) {
    if (x < 0 || x >= l.width) return -1;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const int h = items[i].separator ? l.m.separatorHeight : l.m.itemHeight;
        if (y >= l.top[i] && y < l.top[i] + h) return static_cast<int>(i);
    }
    return -1;
}

// Builds the whole popup as a list in painting order: later operations cover earlier ones, so the
// highlight has to come before the tick, arrow and text of its item.
std::vector<DrawOp> drawing(const std::vector<MenuEntry>& items, const Layout& l, int hover, PopupSurface& surface) {
    std::vector<DrawOp> ops;
    auto rect = [&](int x, int y, int w, int h, std::uint32_t c) {
        DrawOp op;
        op.x = x, op.y = y, op.width = w, op.height = h, op.colour = c;
        ops.push_back(op);
    };
    auto text = [&](int x, int y, const std::string& s, std::uint32_t c, bool underline) {
        DrawOp op;
        op.text = true, op.x = x, op.y = y, op.string = s, op.colour = c, op.underline = underline;
        ops.push_back(op);
    };
    const Metrics& m = l.m;
    // The frame fills the whole popup; the background laid over it leaves only the border showing.
    rect(0, 0, l.width, l.height, kFrame);
    rect(m.border, m.border, l.width - 2 * m.border, l.height - 2 * m.border, kBackground);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const MenuEntry& item = items[i];
        const int top = l.top[i];
        if (item.separator) {
            // As thick as the border.
            rect(m.border + m.pad + m.textLeft - m.indent, top + m.separatorHeight / 2,
                 l.width - 2 * (m.border + m.pad) - m.textLeft + m.indent, m.border, kSeparator);
            continue;
        }
        if (static_cast<int>(i) == hover)
            rect(m.border + m.pad, top, l.width - 2 * (m.border + m.pad), m.itemHeight,
                 item.enabled ? kHighlight : kGreyHighlight);
        const std::uint32_t colour = item.enabled ? kText : kGreyText;
        if (item.checked) {
            // A tick in the left margin: a short stroke down, a long one up.
            const int x0 = m.border + m.pad + m(9), y0 = top + m.itemHeight / 2 - m(1);
            // At 100 % the short stroke steps through (0,0), (1,1), (2,2) from the start point,
            // and the long one goes from (3,1) up to (8,-4).
            for (int t = 0; t < 3; ++t) rect(x0 + m(t), y0 + m(t), m(2), m(2), colour);
            for (int t = 0; t < 6; ++t) rect(x0 + m(3 + t), y0 + m(1 - t), m(2), m(2), colour);
        }
        if (item.opensSubmenu) {
            // An arrow pointing right at the right edge.
            const int x0 = l.width - m.border - m.pad - m(14), mid = top + m.itemHeight / 2;
            // Columns 9, 7, 5 and 3 high at 100 %, centred on mid. Taking each width as the
            // difference of two scaled positions makes the columns meet without gaps at other
            // scales.
            for (int t = 0; t < 4; ++t) rect(x0 + m(t), mid - m(4 - t), m(t + 1) - m(t), m(9 - 2 * t), colour);
        }
        const MenuLabel label = splitMenuLabel(item.text);
        int x = m.border + m.pad + m.textLeft;
        const int baseline = top + m.baseline;
        text(x, baseline, label.before, colour, false);
        // The label is drawn in up to three pieces, each starting where the last one ended, so
        // that only the access key is underlined.
        x += surface.textWidth(label.before);
        if (label.key) {
            const std::string key(1, label.key);
            text(x, baseline, key, colour, true);
            x += surface.textWidth(key);
        }
        text(x, baseline, label.after, colour, false);
    }
    return ops;
}

// Walks from the entry after from, in direction step, and wraps around. The last try is from
// itself, and from also comes back when nothing can be chosen or the list is empty.
int nextEnabled(const std::vector<MenuEntry>& items, int from, int step) {
    const int n = static_cast<int>(items.size());
    for (int k = 1; k <= n; ++k) {
        // The remainder of a negative number is negative in C++, hence the added n: with 4 items,
        // from 0 and step -1, this gives (-1 + 4) % 4 = 3.
        const int i = ((from + step * k) % n + n) % n;
        if (!items[i].separator && items[i].enabled) return i;
    }
    return from;
}

// A grab fails while another client holds one for a moment (a host's own
// menu closing): the pumps try again this many times.
constexpr int kGrabTries = 20;

// The structure events are what tells handle that the menu's window was unmapped or destroyed.
constexpr long kPopupMask =
    ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask | StructureNotifyMask;

}  // namespace

// One open menu window: the menu itself, or a submenu beside its item.
struct MenuLevel {
    // A copy, so a level does not depend on its parent's items staying in place when the vector of
    // levels grows.
    std::vector<MenuEntry> items;
    ::Window window = 0;
    // Owned, but released by destroy and not by a destructor: levels are moved into the vector,
    // and a moved-from level still holds the same window and surface, which a destructor would
    // release a second time.
    PopupSurface* surface = nullptr;
    Layout layout;
    int left = 0, top = 0;  // on the screen
    int hover = -1;
    int openItem = -1;  // the item whose submenu is the next level

    // The size depends on text widths, which need a surface, which needs a window; so the window
    // starts with a provisional size and place sets the real one. If creation fails, window stays
    // 0 and the caller has to check it.
    MenuLevel(Display* display, const std::vector<MenuEntry>& entries, EditorScale scale)
        : items(entries), layout(scale) {
        window = createGLWindow(display, DefaultRootWindow(display), 0, 0, 100, 40, true, kPopupMask);
        if (!window) return;
        XStoreName(display, window, "Brisolen menu");
        XClassHint hint{const_cast<char*>("menu"), const_cast<char*>("BrisolenCaverns")};
        XSetClassHint(display, window, &hint);
        surface = new PopupSurface(display, window, scale);
        layout = layOut(items, *surface, scale);
    }
    // Moved and resized before it is mapped, so the provisional size does not appear on the
    // screen.
    void place(Display* display, int x, int y) {
        left = x, top = y;
        XMoveResizeWindow(display, window, left, top, static_cast<unsigned>(layout.width),
                          static_cast<unsigned>(layout.height));
        XMapRaised(display, window);
    }
    void destroy(Display* display) {
        // The surface goes before the window it draws into. Clearing both makes a second call do
        // nothing.
        delete surface;
        surface = nullptr;
        if (window) XDestroyWindow(display, window);
        window = 0;
    }
    bool contains(int rootX, int rootY) const {
        return rootX >= left && rootY >= top && rootX < left + layout.width && rootY < top + layout.height;
    }
    void repaint() {
        if (surface) surface->paint(drawing(items, layout, hover, *surface));
    }
};

struct PopupMenu::State {
    Display* display;
    // Never empty while events are handled: levels[k].openItem names the item that opened levels[k
    // + 1], and only the destructor closes the first level.
    std::vector<MenuLevel> levels;  // the menu, then each open submenu
    bool armed = false;  // a release chooses only after the pointer moved in the menu or pressed in it
    EditorScale scale;
    State(Display* display, const std::vector<MenuEntry>& entries, EditorScale scale)
        : display(display), scale(scale) {
        levels.emplace_back(display, entries, scale);
    }
    ~State() {
        while (!levels.empty()) closeLevel();
    }
    void closeLevel() {
        levels.back().destroy(display);
        levels.pop_back();
        // Without this, openSubmenu could go by a stale index of an item whose submenu has gone.
        if (!levels.empty()) levels.back().openItem = -1;
    }
    // Closes the submenus deeper than level k.
    void closeBelow(std::size_t k) {
        while (levels.size() > k + 1) closeLevel();
    }
    // Opens item i's submenu of level k beside it; with the keyboard its first item is lit.
    void openSubmenu(std::size_t k, int i, bool byKey) {
        // Each pointer move over the item comes here; an open submenu must not be torn down and
        // rebuilt every time.
        if (levels[k].openItem == i && levels.size() > k + 1) return;
        closeBelow(k);
        const MenuEntry& item = levels[k].items[static_cast<std::size_t>(i)];
        if (item.submenu.empty()) return;
        MenuLevel sub(display, item.submenu, scale);
        if (!sub.window) return;
        // Valid only until the push_back below, which may move the levels; that is why openItem is
        // set through the index beforehand.
        const MenuLevel& at = levels[k];
        int screenW = 0, screenH = 0;
        screenSize(display, screenW, screenH);
        const Metrics& m = at.layout.m;
        // The two borders overlap: a parent at 100 and 112 wide puts the submenu at 211 at 100 %.
        // Without room on the right it goes to the parent's left side.
        int x = at.left + at.layout.width - m.border;
        if (x + sub.layout.width > screenW) x = std::max(0, at.left - sub.layout.width + m.border);
        // Taking off border and padding lines up the submenu's first entry with the item: a parent
        // at 200 and an item top of 25 give 222, and the first entry then lies at 225.
        int y = at.top + at.layout.top[static_cast<std::size_t>(i)] - m.border - m.pad;
        y = std::clamp(y, 0, std::max(0, screenH - sub.layout.height));
        sub.place(display, x, y);
        // Set directly, as the submenu is not yet among the levels; its first Expose paints the
        // highlight.
        if (byKey) sub.hover = nextEnabled(sub.items, -1, 1);
        levels[k].openItem = i;
        levels.push_back(std::move(sub));
    }
    // The deepest open level under a screen point, or -1.
    int levelAt(int rootX, int rootY) const {
        // Deepest first, because a submenu overlaps its parent and lies on top of it.
        for (int k = static_cast<int>(levels.size()) - 1; k >= 0; --k)
            if (levels[static_cast<std::size_t>(k)].contains(rootX, rootY)) return k;
        return -1;
    }
    int entryUnder(std::size_t k, int rootX, int rootY) const {
        const MenuLevel& l = levels[k];
        return entryAt(l.items, l.layout, rootX - l.left, rootY - l.top);
    }
    void setHover(std::size_t k, int h) {
        // Motion events are frequent; only a change of entry costs a repaint.
        if (levels[k].hover == h) return;
        levels[k].hover = h;
        levels[k].repaint();
    }
};

PopupMenu::PopupMenu(XDisplay* display, const std::vector<MenuEntry>& items, int x, int y, EditorScale scale)
    : display(display) {
    // An empty list makes no state and no window.
    if (items.empty()) return;
    state = new State(display, items, scale);
    MenuLevel& menu = state->levels.front();
    popup = menu.window;
    if (!popup) return;
    const Layout& layout = menu.layout;
    // Centred on the point, top edge at it; kept on the screen, and above the point when below has no room.
    int screenW = 0, screenH = 0;
    screenSize(display, screenW, screenH);
    // For x = 500 and a width of 112 the left edge is 444; for x = 20 it would be -36 and becomes
    // 0. The inner max keeps the upper bound from falling below 0 on a narrow screen, which
    // std::clamp does not allow.
    const int left = std::clamp(x - layout.width / 2, 0, std::max(0, screenW - layout.width));
    // With y = 700, a height of 100 and a screen 768 high, the menu would end at 800, so it starts
    // at 600 and ends at the point.
    const int top = y + layout.height <= screenH ? y : std::max(0, y - layout.height);
    menu.place(display, left, top);
    retryGrabs();
}

// The grabs are given up before the window holding them is destroyed. The flush sends these
// requests at once; left in the buffer, they would keep pointer and keyboard locked for the whole
// desktop.
PopupMenu::~PopupMenu() {
    if (keyboardGrabbed) XUngrabKeyboard(display, CurrentTime);
    if (pointerGrabbed) XUngrabPointer(display, CurrentTime);
    delete state;
    XFlush(display);
}

bool PopupMenu::owns(XId window) const {
    if (!state || !window) return false;
    for (const MenuLevel& l : state->levels)
        if (l.window == window) return true;
    return false;
}

// Makes one attempt per call and asks only for the grab still missing. The constructor's call
// counts towards the limit.
void PopupMenu::retryGrabs() {
    if (!popup || (pointerGrabbed && keyboardGrabbed) || grabTries >= kGrabTries) return;
    ++grabTries;
    // The window must be viewable to take a grab: the server has it once the map request is through.
    XSync(display, False);
    if (!pointerGrabbed)
        pointerGrabbed = XGrabPointer(display, popup, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                                      GrabModeAsync, GrabModeAsync, None, None, CurrentTime) == GrabSuccess;
    if (!keyboardGrabbed) {
        keyboardGrabbed = XGrabKeyboard(display, popup, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
        // Without the keyboard grab, the focus still brings Escape here.
        if (!keyboardGrabbed) XSetInputFocus(display, popup, RevertToPointerRoot, CurrentTime);
    }
}

// Takes one X event and tells whether the menu stays open. On Chosen, result holds the item's id.
PopupMenu::Outcome PopupMenu::handle(void* xEvent) {
    if (!state || !popup) return Outcome::Dismissed;
    XEvent& e = *static_cast<XEvent*>(xEvent);
    State& st = *state;
    // An item chosen in level k: a submenu's item opens it, others end the menu.
    auto choose = [&](std::size_t k, int i, bool byKey) {
        const std::vector<MenuEntry>& items = st.levels[k].items;
        // The negative index is tested first, since Return with nothing lit arrives here as -1.
        // Separators and disabled items leave the menu open.
        if (i < 0 || items[static_cast<std::size_t>(i)].separator || !items[static_cast<std::size_t>(i)].enabled)
            return Outcome::Open;
        if (items[static_cast<std::size_t>(i)].opensSubmenu) {
            // An access key can choose an item that is not lit yet.
            st.setHover(k, i);
            st.openSubmenu(k, i, byKey);
            return Outcome::Open;
        }
        result = items[static_cast<std::size_t>(i)].id;
        return Outcome::Chosen;
    };
    switch (e.type) {
    case Expose:
        // A count above 0 announces more exposures of the same window; as repaint draws
        // everything, once at the last is enough.
        if (e.xexpose.count == 0)
            for (MenuLevel& l : st.levels)
                if (l.window == e.xany.window) l.repaint();
        break;
    case MotionNotify: {
        // Under the grab every pointer event comes to the menu's window: levels are found on the screen.
        if (!owns(e.xany.window)) break;
        const int k = st.levelAt(e.xmotion.x_root, e.xmotion.y_root);
        // Outside the levels nothing changes, so the lit item and open submenus stay while the
        // pointer is away.
        if (k < 0) break;
        const std::size_t level = static_cast<std::size_t>(k);
        const int h = st.entryUnder(level, e.xmotion.x_root, e.xmotion.y_root);
        if (h >= 0) st.armed = true;
        st.setHover(level, h);
        const MenuEntry* item = h >= 0 ? &st.levels[level].items[static_cast<std::size_t>(h)] : nullptr;
        // Resting on another entry closes the deeper submenus. Padding gives h = -1 and closes
        // nothing, though it does clear the highlight.
        if (item && item->opensSubmenu && item->enabled)
            st.openSubmenu(level, h, false);
        else if (h >= 0)
            st.closeBelow(level);
        break;
    }
    case ButtonPress: {
        // Wheel steps arrive in X as buttons above 3 and must not dismiss the menu.
        if (e.xbutton.button > 3) break;
        // A click outside dismisses, also one on another window of ours.
        const int k = owns(e.xany.window) ? st.levelAt(e.xbutton.x_root, e.xbutton.y_root) : -1;
        if (k < 0) return Outcome::Dismissed;
        st.armed = true;
        const int h = st.entryUnder(static_cast<std::size_t>(k), e.xbutton.x_root, e.xbutton.y_root);
        // Submenus open on the press; other items wait for the release.
        if (h >= 0 && st.levels[static_cast<std::size_t>(k)].items[static_cast<std::size_t>(h)].opensSubmenu)
            return choose(static_cast<std::size_t>(k), h, false);
        break;
    }
    case ButtonRelease: {
        // Until armed, the release that ends the click which opened the menu chooses nothing.
        if (!owns(e.xany.window) || !(e.xbutton.button == 1 || e.xbutton.button == 3) || !st.armed) break;
        const int k = st.levelAt(e.xbutton.x_root, e.xbutton.y_root);
        if (k < 0) break;
        const std::size_t level = static_cast<std::size_t>(k);
        const int h = st.entryUnder(level, e.xbutton.x_root, e.xbutton.y_root);
        // The press or the motion has already dealt with this item's submenu.
        if (h >= 0 && st.levels[level].items[static_cast<std::size_t>(h)].opensSubmenu) break;
        return choose(level, h, false);
    }
    case KeyPress: {
        char typed[8] = {};
        KeySym sym = 0;
        // The length leaves the last byte zero, so typed stays terminated.
        XLookupString(&e.xkey, typed, sizeof typed - 1, &sym, nullptr);
        const std::size_t deepest = st.levels.size() - 1;
        MenuLevel& l = st.levels[deepest];
        if (sym == XK_Escape || sym == XK_Left) {
            // Escape goes back one level at a time and ends the menu only from the first; Left
            // does nothing there.
            if (deepest == 0) return sym == XK_Escape ? Outcome::Dismissed : Outcome::Open;
            // This ends the life of the level l refers to, so l must not be used afterwards.
            st.closeLevel();
        } else if (sym == XK_Down || sym == XK_Up) {
            // With nothing lit, Down starts from -1 and reaches entry 0 first, while Up starts
            // from 0 and wraps to the last entry.
            st.setHover(deepest,
                        nextEnabled(l.items, l.hover < 0 ? (sym == XK_Down ? -1 : 0) : l.hover, sym == XK_Down ? 1 : -1));
        } else if (sym == XK_Right) {
            if (l.hover >= 0 && l.items[static_cast<std::size_t>(l.hover)].opensSubmenu)
                return choose(deepest, l.hover, true);
        } else if (sym == XK_Return || sym == XK_KP_Enter) {
            return choose(deepest, l.hover, true);
        } else if (typed[0]) {
            for (std::size_t i = 0; i < l.items.size(); ++i) {
                // The first item with a matching key decides, whatever the case of the letter. The
                // casts are needed because tolower is undefined for negative char values.
                const char key = splitMenuLabel(l.items[i].text).key;
                if (key && std::tolower(static_cast<unsigned char>(key)) ==
                               std::tolower(static_cast<unsigned char>(typed[0])))
                    return choose(deepest, static_cast<int>(i), true);
            }
        }
        break;
    }
    case UnmapNotify:
    case DestroyNotify:
        // Closing a submenu brings the same events for its own window, and those must not end the
        // menu.
        if (e.xany.window == popup) return Outcome::Dismissed;
        break;
    default: break;
    }
    return Outcome::Open;
}

}  // namespace X11
}  // namespace Zarvex
