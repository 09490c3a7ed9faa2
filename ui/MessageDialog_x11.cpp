#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/MessageBox.h"
#include "platform/XDisplay.h"
#include "ui/MessageDialog.h"
#include "ui/X11Support.h"

namespace Zarvex {

namespace {

constexpr int kMargin = 16;
constexpr int kLineHeight = 16;
constexpr int kButtonWidth = 80, kButtonHeight = 24, kButtonGap = 8;
constexpr int kButtonStrip = kButtonHeight + 2 * 12;
constexpr int kMaxTextWidth = 420, kMinWidth = 240;
constexpr std::uint32_t kPanel = 0xFFFFFFFF, kStrip = 0xFFF0F0F0, kText = 0xFF000000, kButtonFace = 0xFFE1E1E1,
                        kButtonFrame = 0xFFADADAD, kDefaultFrame = 0xFF0078D7, kPressedFace = 0xFFCCE4F7;

struct Button {
    const char* label;
    int answer;
};

std::vector<Button> buttonsFor(std::uint32_t style) {
    switch (style & 0xF) {
    case Platform::kMbOkCancel: return {{"OK", Platform::kIdOk}, {"Cancel", Platform::kIdCancel}};
    case Platform::kMbYesNo: return {{"Yes", Platform::kIdYes}, {"No", Platform::kIdNo}};
    default: return {{"OK", Platform::kIdOk}};
    }
}

// Lines of the text broken at newlines and wrapped at word boundaries.
std::vector<std::string> wrap(const std::string& text, X11::PopupSurface& surface) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string paragraph = text.substr(start, end - start);
        // A line that fits keeps its spacing (the messages indent their lists).
        if (surface.textWidth(paragraph) <= kMaxTextWidth) {
            lines.push_back(paragraph);
            start = end + 1;
            continue;
        }
        std::string line;
        std::size_t pos = 0;
        while (pos <= paragraph.size()) {
            std::size_t space = paragraph.find(' ', pos);
            if (space == std::string::npos) space = paragraph.size();
            const std::string word = paragraph.substr(pos, space - pos);
            const std::string candidate = line.empty() ? word : line + " " + word;
            if (!line.empty() && surface.textWidth(candidate) > kMaxTextWidth) {
                lines.push_back(line);
                line = word;
            } else {
                line = candidate;
            }
            pos = space + 1;
        }
        lines.push_back(line);
        start = end + 1;
    }
    // A trailing newline leaves no empty last line.
    while (lines.size() > 1 && lines.back().empty()) lines.pop_back();
    return lines;
}

}  // namespace

DialogButtonRect dialogButton(int windowWidth, int windowHeight, int buttonCount, int index) {
    const int row = kButtonWidth * buttonCount + kButtonGap * (buttonCount - 1);
    const int left = windowWidth - kMargin - row;
    return {left + index * (kButtonWidth + kButtonGap), windowHeight - kButtonStrip + 12, kButtonWidth,
            kButtonHeight};
}

bool showMessageDialog(const char* text, const char* caption, std::uint32_t style, int* answer) {
    // A server that accepts and never answers must not hang the host: the
    // caller then writes the text to stderr.
    Display* display = Platform::openDisplayBounded();
    if (!display) return false;
    const std::vector<Button> buttons = buttonsFor(style);
    const int count = static_cast<int>(buttons.size());
    int result = buttons.back().answer;  // the cautious one, if the window goes away
    {
        X11::ErrorTrap trap(display);
        const long mask = ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask |
                          PointerMotionMask;
        const ::Window window = X11::createGLWindow(display, DefaultRootWindow(display), 0, 0, 100, 40, false, mask);
        if (!window || !trap.clean()) {
            trap.closing();
            XCloseDisplay(display);
            return false;
        }
        {
        X11::PopupSurface surface(display, window);
        const std::vector<std::string> lines = wrap(text ? text : "", surface);
        int textWidth = 0;
        for (const std::string& line : lines) textWidth = std::max(textWidth, surface.textWidth(line));
        const int buttonRow = kButtonWidth * count + kButtonGap * (count - 1);
        const int width = std::max({kMinWidth, textWidth + 2 * kMargin, buttonRow + 2 * kMargin});
        const int textHeight = static_cast<int>(lines.size()) * kLineHeight;
        const int height = kMargin + textHeight + kMargin + kButtonStrip;

        int screenW = 0, screenH = 0;
        X11::screenSize(display, screenW, screenH);
        XMoveResizeWindow(display, window, std::max(0, (screenW - width) / 2), std::max(0, (screenH - height) / 2),
                          static_cast<unsigned>(width), static_cast<unsigned>(height));
        XStoreName(display, window, caption ? caption : "");
        XSizeHints hints{};
        hints.flags = PPosition | PMinSize | PMaxSize;
        hints.min_width = hints.max_width = width;
        hints.min_height = hints.max_height = height;
        XSetWMNormalHints(display, window, &hints);
        XClassHint classHint{const_cast<char*>("dialog"), const_cast<char*>("BrisolenCaverns")};
        XSetClassHint(display, window, &classHint);
        Atom wmDelete = XInternAtom(display, "WM_DELETE_WINDOW", False);
        XSetWMProtocols(display, window, &wmDelete, 1);
        const Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
        Atom dialogType = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
        XChangeProperty(display, window, type, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&dialogType),
                        1);
        XMapRaised(display, window);

        int pressed = -1;
        const auto buttonAt = [&](int x, int y) {
            for (int i = 0; i < count; ++i) {
                const DialogButtonRect r = dialogButton(width, height, count, i);
                if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height) return i;
            }
            return -1;
        };
        const auto paint = [&] {
            std::vector<X11::DrawOp> ops;
            auto rect = [&](int x, int y, int w, int h, std::uint32_t c) {
                X11::DrawOp op;
                op.x = x, op.y = y, op.width = w, op.height = h, op.colour = c;
                ops.push_back(op);
            };
            auto label = [&](int x, int y, const std::string& s) {
                X11::DrawOp op;
                op.text = true, op.x = x, op.y = y, op.string = s, op.colour = kText;
                ops.push_back(op);
            };
            rect(0, 0, width, height - kButtonStrip, kPanel);
            rect(0, height - kButtonStrip, width, kButtonStrip, kStrip);
            for (std::size_t i = 0; i < lines.size(); ++i)
                label(kMargin, kMargin + static_cast<int>(i) * kLineHeight + 11, lines[i]);
            for (int i = 0; i < count; ++i) {
                const DialogButtonRect r = dialogButton(width, height, count, i);
                rect(r.x, r.y, r.width, r.height, i == 0 ? kDefaultFrame : kButtonFrame);
                rect(r.x + 1, r.y + 1, r.width - 2, r.height - 2, i == pressed ? kPressedFace : kButtonFace);
                const std::string s = buttons[i].label;
                label(r.x + (r.width - surface.textWidth(s)) / 2, r.y + 16, s);
            }
            surface.paint(ops);
        };

        bool done = false;
        while (!done) {
            XEvent e;
            XNextEvent(display, &e);
            if (e.xany.window != window) continue;
            switch (e.type) {
            case MapNotify:
                // Without a window manager nobody else gives us the keyboard.
                XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
                break;
            case Expose:
                if (e.xexpose.count == 0) paint();
                break;
            case ButtonPress:
                if (e.xbutton.button == Button1) {
                    pressed = buttonAt(e.xbutton.x, e.xbutton.y);
                    paint();
                }
                break;
            case ButtonRelease:
                if (e.xbutton.button == Button1 && pressed >= 0) {
                    if (buttonAt(e.xbutton.x, e.xbutton.y) == pressed) {
                        result = buttons[pressed].answer;
                        done = true;
                    }
                    pressed = -1;
                    if (!done) paint();
                }
                break;
            case KeyPress: {
                const KeySym sym = XLookupKeysym(&e.xkey, 0);
                if (sym == XK_Return || sym == XK_KP_Enter || sym == XK_space) {
                    result = buttons.front().answer;
                    done = true;
                } else if (sym == XK_Escape) {
                    result = buttons.back().answer;
                    done = true;
                }
                break;
            }
            case ClientMessage:
                if (static_cast<Atom>(e.xclient.data.l[0]) == wmDelete) done = true;
                break;
            case DestroyNotify: done = true; break;
            default: break;
            }
        }
        }
        XDestroyWindow(display, window);
    }
    XCloseDisplay(display);
    *answer = result;
    return true;
}

}  // namespace Zarvex
