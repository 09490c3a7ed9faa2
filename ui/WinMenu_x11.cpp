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

void WinMenu::createNative() {}
void WinMenu::destroyNative() noexcept {}
void WinMenu::appendNative(const Item&) {}

namespace X11 {

namespace {

// Sizes after the system menus' look at 100 %, scaled with the editor.
struct Metrics {
    int itemHeight, separatorHeight, border, pad, textLeft, textRight, baseline, minWidth, indent;
    explicit Metrics(EditorScale scale)
        : itemHeight(scaled(22, scale)), separatorHeight(scaled(9, scale)), border(scaled(1, scale)),
          pad(scaled(2, scale)), textLeft(scaled(28, scale)), textRight(scaled(28, scale)),
          baseline(scaled(15, scale)), minWidth(scaled(80, scale)), indent(scaled(4, scale)) {}
};
constexpr std::uint32_t kBackground = 0xFFF2F2F2, kFrame = 0xFF979797, kText = 0xFF000000,
                        kGreyText = 0xFF8C8C8C, kHighlight = 0xFF91C9F7, kGreyHighlight = 0xFFE0E0E0,
                        kSeparator = 0xFFC8C8C8;

struct Layout {
    explicit Layout(EditorScale scale) : m(scale) {}
    Metrics m;
    std::vector<int> top;  // of each entry, in popup pixels
    int width = 0, height = 0;
};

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
            const MenuLabel label = splitMenuLabel(item.text);
            const std::string shown = label.before + (label.key ? std::string(1, label.key) : "") + label.after;
            widest = std::max(widest, surface.textWidth(shown));
            y += m.itemHeight;
        }
    }
    l.width = std::max(widest + m.textLeft + m.textRight + 2 * (m.border + m.pad), m.minWidth);
    l.height = y + m.pad + m.border;
    return l;
}

int entryAt(const std::vector<MenuEntry>& items, const Layout& l, int x, int y) {
    if (x < 0 || x >= l.width) return -1;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const int h = items[i].separator ? l.m.separatorHeight : l.m.itemHeight;
        if (y >= l.top[i] && y < l.top[i] + h) return static_cast<int>(i);
    }
    return -1;
}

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
        const MenuLabel label = splitMenuLabel(item.text);
        int x = m.border + m.pad + m.textLeft;
        const int baseline = top + m.baseline;
        text(x, baseline, label.before, colour, false);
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

int nextEnabled(const std::vector<MenuEntry>& items, int from, int step) {
    const int n = static_cast<int>(items.size());
    for (int k = 1; k <= n; ++k) {
        const int i = ((from + step * k) % n + n) % n;
        if (!items[i].separator && items[i].enabled) return i;
    }
    return from;
}

// A grab fails while another client holds one for a moment (a host's own
// menu closing): the pumps try again this many times.
constexpr int kGrabTries = 20;

}  // namespace

struct PopupMenu::State {
    std::vector<MenuEntry> items;
    PopupSurface surface;
    Layout layout;
    int hover = -1;
    bool armed = false;  // a release chooses only after the pointer moved in the menu or pressed in it
    State(Display* display, ::Window window, const std::vector<MenuEntry>& entries, EditorScale scale)
        : items(entries), surface(display, window, scale), layout(scale) {}
    void repaint() { surface.paint(drawing(items, layout, hover, surface)); }
};

PopupMenu::PopupMenu(XDisplay* display, const std::vector<MenuEntry>& items, int x, int y, EditorScale scale)
    : display(display) {
    if (items.empty()) return;
    const long mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                      StructureNotifyMask;
    popup = createGLWindow(display, DefaultRootWindow(display), 0, 0, 100, 40, true, mask);
    if (!popup) return;
    XStoreName(display, popup, "Brisolen menu");
    XClassHint hint{const_cast<char*>("menu"), const_cast<char*>("BrisolenCaverns")};
    XSetClassHint(display, popup, &hint);
    state = new State(display, popup, items, scale);
    state->layout = layOut(items, state->surface, scale);
    const Layout& layout = state->layout;
    // Centred on the point, top edge at it; kept on the screen, and above the point when below has no room.
    int screenW = 0, screenH = 0;
    screenSize(display, screenW, screenH);
    const int left = std::clamp(x - layout.width / 2, 0, std::max(0, screenW - layout.width));
    const int top = y + layout.height <= screenH ? y : std::max(0, y - layout.height);
    XMoveResizeWindow(display, popup, left, top, static_cast<unsigned>(layout.width),
                      static_cast<unsigned>(layout.height));
    XMapRaised(display, popup);
    retryGrabs();
}

PopupMenu::~PopupMenu() {
    if (keyboardGrabbed) XUngrabKeyboard(display, CurrentTime);
    if (pointerGrabbed) XUngrabPointer(display, CurrentTime);
    delete state;
    if (popup) XDestroyWindow(display, popup);
    XFlush(display);
}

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

PopupMenu::Outcome PopupMenu::handle(void* xEvent) {
    if (!state) return Outcome::Dismissed;
    XEvent& e = *static_cast<XEvent*>(xEvent);
    const std::vector<MenuEntry>& items = state->items;
    const Layout& layout = state->layout;
    auto choose = [&](int i) {
        if (i >= 0 && !items[i].separator && items[i].enabled) {
            result = items[i].id;
            return Outcome::Chosen;
        }
        return Outcome::Open;
    };
    const bool mine = e.xany.window == popup;
    switch (e.type) {
    case Expose:
        if (mine && e.xexpose.count == 0) state->repaint();
        break;
    case MotionNotify: {
        if (!mine) break;
        const int h = entryAt(items, layout, e.xmotion.x, e.xmotion.y);
        if (h >= 0) state->armed = true;
        if (h != state->hover) {
            state->hover = h;
            state->repaint();
        }
        break;
    }
    case ButtonPress:
        if (e.xbutton.button > 3) break;
        // A click outside dismisses, also one on another window of ours.
        if (!mine || e.xbutton.x < 0 || e.xbutton.y < 0 || e.xbutton.x >= layout.width ||
            e.xbutton.y >= layout.height)
            return Outcome::Dismissed;
        state->armed = true;
        break;
    case ButtonRelease:
        if (mine && (e.xbutton.button == 1 || e.xbutton.button == 3) && state->armed)
            return choose(entryAt(items, layout, e.xbutton.x, e.xbutton.y));
        break;
    case KeyPress: {
        char typed[8] = {};
        KeySym sym = 0;
        XLookupString(&e.xkey, typed, sizeof typed - 1, &sym, nullptr);
        if (sym == XK_Escape) return Outcome::Dismissed;
        if (sym == XK_Down || sym == XK_Up) {
            state->hover = nextEnabled(items, state->hover < 0 ? (sym == XK_Down ? -1 : 0) : state->hover,
                                       sym == XK_Down ? 1 : -1);
            state->repaint();
        } else if (sym == XK_Return || sym == XK_KP_Enter) {
            return choose(state->hover);
        } else if (typed[0]) {
            for (std::size_t i = 0; i < items.size(); ++i) {
                const char key = splitMenuLabel(items[i].text).key;
                if (key && std::tolower(static_cast<unsigned char>(key)) ==
                               std::tolower(static_cast<unsigned char>(typed[0])))
                    return choose(static_cast<int>(i));
            }
        }
        break;
    }
    case UnmapNotify:
    case DestroyNotify:
        if (mine) return Outcome::Dismissed;
        break;
    default: break;
    }
    return Outcome::Open;
}

}  // namespace X11
}  // namespace Zarvex
