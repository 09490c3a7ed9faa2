/*
 * Shows a modal message box with plain Xlib and blocks the calling thread in its own event loop
 * until it is answered. The text is wrapped with the loaded font, the window is sized from the
 * lines and buttons, and painting and hit testing both take the button rectangles from one layout
 * function, so they can't disagree. The I/O error handler is process-wide, so the open dialogs
 * share a mutex-guarded list of their connections and the handler they displaced. The order at the
 * end matters: X resources are freed first, then the connection is closed, and only then is its
 * error handling removed.
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/MessageBox.h"
#include "platform/XDisplay.h"
#include "ui/MessageDialog.h"
#include "ui/X11Support.h"

namespace Zarvex {

namespace {

// Sizes at 100 %; the dialog of an editor at a larger size is larger alike.
struct Metrics {
    // Members initialise in this order, and strip is computed from buttonHeight and stripPad, so
    // both must stay declared before it. At 100 % strip is 24 + 2 * 12 = 48, at 150 % it is 36 + 2
    // * 18 = 72.
    int margin, buttonWidth, buttonHeight, buttonGap, stripPad, strip, maxTextWidth, minWidth, minLine;
    explicit Metrics(EditorScale scale)
        : margin(scaled(16, scale)), buttonWidth(scaled(80, scale)), buttonHeight(scaled(24, scale)),
          buttonGap(scaled(8, scale)), stripPad(scaled(12, scale)), strip(buttonHeight + 2 * stripPad),
          maxTextWidth(scaled(420, scale)), minWidth(scaled(240, scale)), minLine(scaled(16, scale)) {}
};
// These are 0xRRGGBB values, not X pixels; each must go through Colours::pixel before it is drawn
// with.
constexpr unsigned long kPanel = 0xFFFFFF, kStrip = 0xF0F0F0, kText = 0x000000, kButtonFace = 0xE1E1E1,
                        kButtonFrame = 0xADADAD, kDefaultFrame = 0x0078D7, kPressedFace = 0xCCE4F7;

// Core fonts every X server has or commonly has, 12 pixels high at 100 %;
// "fixed" is built into the server.
constexpr const char* kFontFamilies[] = {"-*-helvetica-medium-r-normal--%d-*-*-*-p-*-iso8859-1",
                                         "-*-dejavu sans-medium-r-normal--%d-*-*-*-p-*-iso8859-1"};

// The first font the server has: at the scaled size, then at 12 pixels, then "fixed".
XFontStruct* loadFont(Display* display, EditorScale scale) {
    // At 150 % this asks for 18 pixels in both families, then for 12 in both: the right size in
    // the second family is preferred to the wrong size in the first.
    for (const int pixels : {scaled(12, scale), 12})
        for (const char* family : kFontFamilies) {
            char name[128];
            std::snprintf(name, sizeof name, family, pixels);
            if (XFontStruct* font = XLoadQueryFont(display, name)) return font;
        }
    // Null when even this is missing; the dialog is then not shown.
    return XLoadQueryFont(display, "fixed");
}

// A button's text and the value the caller receives when it is taken.
struct Button {
    const char* label;
    int answer;
};

// The low four bits choose the buttons, so icon and modality flags don't matter here; an unknown
// set gets a lone OK. The order carries meaning: the first button is Enter's, the last is the
// cautious one that Escape and closing use.
std::vector<Button> buttonsFor(std::uint32_t style) {
    switch (style & 0xF) {
    case Platform::kMbOkCancel: return {{"OK", Platform::kIdOk}, {"Cancel", Platform::kIdCancel}};
    case Platform::kMbYesNo: return {{"Yes", Platform::kIdYes}, {"No", Platform::kIdNo}};
    default: return {{"OK", Platform::kIdOk}};
    }
}

int textWidth(XFontStruct* font, const std::string& s) {
    return XTextWidth(font, s.data(), static_cast<int>(s.size()));
}

// Lines of the text broken at newlines and wrapped at word boundaries.
std::vector<std::string> wrap(const std::string& text, XFontStruct* font, int maxTextWidth) {
    // Each paragraph is filled greedily, word by word. Empty text still gives one empty line, so
    // the result is never empty and the dialog keeps room for a line.
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string paragraph = text.substr(start, end - start);
        // A line that fits keeps its spacing (the messages indent their lists).
        if (textWidth(font, paragraph) <= maxTextWidth) {
            lines.push_back(paragraph);
            start = end + 1;
            continue;
        }
        // A paragraph that must be wrapped loses its leading spaces, because an empty line takes
        // the next word without a separator; spaces further inside are kept.
        std::string line;
        std::size_t pos = 0;
        while (pos <= paragraph.size()) {
            std::size_t space = paragraph.find(' ', pos);
            if (space == std::string::npos) space = paragraph.size();
            const std::string word = paragraph.substr(pos, space - pos);
            const std::string candidate = line.empty() ? word : line + " " + word;
            // With a limit of 420, a line of 400 that would grow to 430 is stored and the word
            // starts the next one. A single word wider than the limit is not split: it gets a line
            // of its own, and the window widens to hold it.
            if (!line.empty() && textWidth(font, candidate) > maxTextWidth) {
                lines.push_back(line);
                line = word;
            } else {
                line = candidate;
            }
            // Steps past the space; after the last word this goes beyond the end and stops the
            // loop.
            pos = space + 1;
        }
        lines.push_back(line);
        start = end + 1;
    }
    // A trailing newline leaves no empty last line.
    while (lines.size() > 1 && lines.back().empty()) lines.pop_back();
    return lines;
}

// The pixel nearest to 0xRRGGBB in the screen's default colormap, whatever
// its depth and visual.
class Colours {
public:
    Colours(Display* display) : display(display), map(DefaultColormap(display, DefaultScreen(display))) {}
    // Needs the connection still open, so an instance must go out of scope before XCloseDisplay.
    ~Colours() {
        if (!allocated.empty())
            XFreeColors(display, map, allocated.data(), static_cast<int>(allocated.size()), 0);
    }
    // A copy would free the same pixels a second time.
    Colours(const Colours&) = delete;
    Colours& operator=(const Colours&) = delete;
    unsigned long pixel(unsigned long rgb) {
        XColor c{};
        // Multiplying by 0x101 spreads 8 bits over the 16 that X expects: 0xE1 becomes 0xE1E1 and
        // 0xFF becomes 0xFFFF, full intensity.
        c.red = static_cast<unsigned short>(((rgb >> 16) & 0xFF) * 0x101);
        c.green = static_cast<unsigned short>(((rgb >> 8) & 0xFF) * 0x101);
        c.blue = static_cast<unsigned short>((rgb & 0xFF) * 0x101);
        c.flags = DoRed | DoGreen | DoBlue;
        if (XAllocColor(display, map, &c)) {
            // Only pixels allocated here are recorded for freeing; the black and white fallbacks
            // below belong to the screen.
            allocated.push_back(c.pixel);
            return c.pixel;
        }
        // A full colormap: black or white, whichever is nearer.
        const int screen = DefaultScreen(display);
        // The threshold is half brightness over three channels, 384: 0x0078D7 sums to 335 and
        // turns black, 0xADADAD sums to 519 and turns white.
        const unsigned sum = ((rgb >> 16) & 0xFF) + ((rgb >> 8) & 0xFF) + (rgb & 0xFF);
        return sum >= 3 * 128 ? WhitePixel(display, screen) : BlackPixel(display, screen);
    }

private:
    Display* display;
    Colormap map;
    std::vector<unsigned long> allocated;
};

// The managed top-level window that window lies in: the highest ancestor
// the window manager put WM_STATE on, else the highest below the root.
::Window topLevelOf(Display* display, ::Window window) {
    const Atom wmState = XInternAtom(display, "WM_STATE", False);
    ::Window highest = 0, managed = 0;
    // Climbs parent by parent and overwrites managed at each hit, so the one nearest the root
    // wins. Starting at the root itself finds no parent and gives 0.
    for (::Window w = window; w;) {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        // Fails when the window has gone in the meantime; 0 then means there is no owner.
        if (!XQueryTree(display, w, &root, &parent, &children, &count)) return 0;
        if (children) XFree(children);
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        // A length of 0 fetches no content: only the property's presence matters, and an absent
        // one reports type None.
        if (XGetWindowProperty(display, w, wmState, 0, 0, False, AnyPropertyType, &type, &format, &items, &after,
                               &data) == Success &&
            type != None)
            managed = w;
        if (data) XFree(data);
        if (parent == root) {
            highest = w;
            break;
        }
        w = parent;
    }
    return managed ? managed : highest;
}

// Xlib's default I/O error handler ends the process when a connection
// breaks; for a dialog's own connection that would end the host. While
// dialogs are open, a handler of ours lets their connections fail quietly
// (the per-display exit handler then notes it) and passes every other
// connection's failure to the handler that was installed before.
std::mutex ioMutex;
// Guarded by ioMutex, as is hostIoHandler, which is meaningful only while this list has entries.
std::vector<Display*> dialogDisplays;
XIOErrorHandler hostIoHandler = nullptr;

// Returning 0 for a dialog's connection lets Xlib go on to that display's exit handler. The mutex
// is released before the earlier handler is called, since that one may never return.
int dialogIoError(Display* display) {
    XIOErrorHandler previous = nullptr;
    {
        std::lock_guard<std::mutex> lock(ioMutex);
        if (std::find(dialogDisplays.begin(), dialogDisplays.end(), display) != dialogDisplays.end()) return 0;
        previous = hostIoHandler;
    }
    return previous ? previous(display) : 0;
}

// Replaces the default exit handler, which would end the process; the event loop reads the flag to
// learn that the server is gone.
void connectionLost(Display*, void* lost) { *static_cast<bool*>(lost) = true; }

// Registers one connection for the time it lives. It must outlast XCloseDisplay, and the flag it
// is given must outlast it.
class QuietConnection {
public:
    QuietConnection(Display* display, bool* lost) : display(display) {
        XSetIOErrorExitHandler(display, &connectionLost, lost);
        std::lock_guard<std::mutex> lock(ioMutex);
        // Only the first open dialog swaps the handler. A second one would get dialogIoError back
        // as the previous handler, which would then call itself without end.
        if (dialogDisplays.empty()) hostIoHandler = XSetIOErrorHandler(&dialogIoError);
        dialogDisplays.push_back(display);
    }
    ~QuietConnection() {
        std::lock_guard<std::mutex> lock(ioMutex);
        dialogDisplays.erase(std::find(dialogDisplays.begin(), dialogDisplays.end(), display));
        // The last dialog to go puts the earlier handler back; while others are open, theirs must
        // stay.
        if (dialogDisplays.empty()) XSetIOErrorHandler(hostIoHandler);
    }
    // A copy would take the same entry off the list twice.
    QuietConnection(const QuietConnection&) = delete;
    QuietConnection& operator=(const QuietConnection&) = delete;

private:
    Display* display;
};

}  // namespace

DialogButtonRect dialogButton(int windowWidth, int windowHeight, int buttonCount, int index, EditorScale scale) {
    const Metrics m(scale);
    // The row is aligned to the right margin. For a 240 by 96 window with two buttons at 100 %:
    // row is 168, left is 240 - 16 - 168 = 56, the second button starts at 144 and ends at 224,
    // and y is 96 - 48 + 12 = 60.
    const int row = m.buttonWidth * buttonCount + m.buttonGap * (buttonCount - 1);
    const int left = windowWidth - m.margin - row;
    return {left + index * (m.buttonWidth + m.buttonGap), windowHeight - m.strip + m.stripPad, m.buttonWidth,
            m.buttonHeight};
}

bool showMessageDialog(const char* text, const char* caption, std::uint32_t style, Platform::NativeWindow owner,
                       int* answer, EditorScale scale) {
    const Metrics m(scale);
    // A server that accepts and never answers must not hang the host: the
    // caller then writes the text to stderr.
    Display* display = Platform::openDisplayBounded();
    if (!display) return false;
    bool lost = false;
    // Set up right after opening, so a connection that breaks during any later request ends the
    // dialog and not the process.
    std::optional<QuietConnection> quiet(std::in_place, display, &lost);
    const std::vector<Button> buttons = buttonsFor(style);
    const int count = static_cast<int>(buttons.size());
    int result = buttons.back().answer;  // the cautious one, if the window goes away
    // Stays false unless the window was created without an X error; the caller's answer is then
    // left untouched.
    bool shown = false;
    {
        // This block makes the traps and Colours end while the display is still open.
        X11::ErrorTrap trap(display);
        XFontStruct* font = loadFont(display, scale);
        if (font && trap.clean()) {
            Colours colours(display);
            const int screen = DefaultScreen(display);
            const std::vector<std::string> lines = wrap(text ? text : "", font, m.maxTextWidth);
            // Three pixels are added between lines, and a small font still gets the minimum line
            // height.
            const int ascent = font->ascent, lineHeight = std::max(m.minLine, font->ascent + font->descent + 3);
            int widest = 0;
            for (const std::string& line : lines) widest = std::max(widest, textWidth(font, line));
            const int buttonRow = m.buttonWidth * count + m.buttonGap * (count - 1);
            // At 100 % two buttons need 168 + 32 = 200, so a short message gets the minimum of
            // 240; longer lines widen the window.
            const int width = std::max({m.minWidth, widest + 2 * m.margin, buttonRow + 2 * m.margin});
            // One line of 16 at 100 % gives 16 + 16 + 16 + 48 = 96.
            const int height = m.margin + static_cast<int>(lines.size()) * lineHeight + m.margin + m.strip;

            // Centred on the owner's top-level window, else on the screen. The
            // owner's window may be gone already: then there is none.
            int areaX = 0, areaY = 0, areaW = DisplayWidth(display, screen), areaH = DisplayHeight(display, screen);
            ::Window ownerTop = 0;
            // Errors about the owner are caught separately, because it belongs to another
            // connection and can vanish between any two requests.
            if (owner) {
                X11::ErrorTrap ownerTrap(display);
                ownerTop = topLevelOf(display, static_cast<::Window>(owner));
                XWindowAttributes ownerAttributes{};
                ::Window child = 0;
                if (ownerTop && XGetWindowAttributes(display, ownerTop, &ownerAttributes) &&
                    XTranslateCoordinates(display, ownerTop, RootWindow(display, screen), 0, 0, &areaX, &areaY,
                                          &child)) {
                    areaW = ownerAttributes.width;
                    areaH = ownerAttributes.height;
                    // The owner going away ends the dialog, as it does a Windows box.
                    XSelectInput(display, ownerTop, StructureNotifyMask);
                }
                if (!ownerTrap.clean()) {
                    // Everything is reset together, since some of the calls may have filled in
                    // their part before the failure. A zero ownerTop also turns off the transient
                    // hint and the check for the owner's end.
                    ownerTop = 0;
                    areaX = areaY = 0;
                    areaW = DisplayWidth(display, screen);
                    areaH = DisplayHeight(display, screen);
                }
            }
            // The clamp keeps the top-left corner on the screen: an owner at x 10 and 100 wide
            // with a 240 wide dialog gives 10 - 70 = -60, which becomes 0.
            const int x = std::max(0, areaX + (areaW - width) / 2), y = std::max(0, areaY + (areaH - height) / 2);

            const unsigned long panel = colours.pixel(kPanel), strip = colours.pixel(kStrip),
                                ink = colours.pixel(kText), face = colours.pixel(kButtonFace),
                                frame = colours.pixel(kButtonFrame), defaultFrame = colours.pixel(kDefaultFrame),
                                pressedFace = colours.pixel(kPressedFace);
            X11::ErrorTrap creation(display);  // the owner's errors above are not the dialog's
            const ::Window window =
                XCreateSimpleWindow(display, RootWindow(display, screen), x, y, static_cast<unsigned>(width),
                                    static_cast<unsigned>(height), 0, ink, panel);
            // Selected before mapping, or the first MapNotify and Expose could be missed and the
            // dialog would stay without focus and unpainted.
            XSelectInput(display, window,
                         ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask);
            if (ownerTop) XSetTransientForHint(display, window, ownerTop);
            XStoreName(display, window, caption ? caption : "");
            XSizeHints hints{};
            // Equal minimum and maximum ask the window manager for a fixed size; painting and hit
            // testing rely on width and height not changing.
            hints.flags = PPosition | PMinSize | PMaxSize;
            hints.x = x, hints.y = y;
            hints.min_width = hints.max_width = width;
            hints.min_height = hints.max_height = height;
            XSetWMNormalHints(display, window, &hints);
            XClassHint classHint{const_cast<char*>("dialog"), const_cast<char*>("BrisolenCaverns")};
            XSetClassHint(display, window, &classHint);
            // With this protocol the window manager sends a message on close; without it, it would
            // typically cut the connection.
            Atom wmDelete = XInternAtom(display, "WM_DELETE_WINDOW", False);
            XSetWMProtocols(display, window, &wmDelete, 1);
            const Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
            Atom dialogType = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
            // For format 32 Xlib reads an array of long, not of 32-bit integers, so passing the
            // Atom itself is right on 64-bit systems too.
            XChangeProperty(display, window, type, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(&dialogType), 1);
            XMapRaised(display, window);
            GC gc = XCreateGC(display, window, 0, nullptr);
            XSetFont(display, gc, font->fid);
            // After an error the loop is skipped, but the clean-up below still runs.
            shown = creation.clean();

            // Index of the button held down, -1 for none; it decides both the pressed look and
            // whether a release counts.
            int pressed = -1;
            const auto buttonAt = [&](int px, int py) {
                for (int i = 0; i < count; ++i) {
                    const DialogButtonRect r = dialogButton(width, height, count, i, scale);
                    // The right and bottom edges are excluded, matching the pixels that are
                    // filled; a point in the gap gives -1.
                    if (px >= r.x && px < r.x + r.width && py >= r.y && py < r.y + r.height) return i;
                }
                return -1;
            };
            const auto fill = [&](unsigned long pixel, int rx, int ry, int rw, int rh) {
                XSetForeground(display, gc, pixel);
                XFillRectangle(display, window, gc, rx, ry, static_cast<unsigned>(rw), static_cast<unsigned>(rh));
            };
            // ly is the text's baseline, not its top, which is why callers add the ascent.
            const auto label = [&](int lx, int ly, const std::string& s) {
                XSetForeground(display, gc, ink);
                XDrawString(display, window, gc, lx, ly, s.data(), static_cast<int>(s.size()));
            };
            // Redraws the whole window from the current state, so it serves exposure and presses
            // alike.
            const auto paint = [&] {
                fill(panel, 0, 0, width, height - m.strip);
                fill(strip, 0, height - m.strip, width, m.strip);
                for (std::size_t i = 0; i < lines.size(); ++i)
                    label(m.margin, m.margin + static_cast<int>(i) * lineHeight + ascent, lines[i]);
                for (int i = 0; i < count; ++i) {
                    const DialogButtonRect r = dialogButton(width, height, count, i, scale);
                    // The frame is a full rectangle that the face covers except for one pixel on
                    // each side. The first button's frame is coloured because Enter takes it.
                    fill(i == 0 ? defaultFrame : frame, r.x, r.y, r.width, r.height);
                    fill(i == pressed ? pressedFace : face, r.x + 1, r.y + 1, r.width - 2, r.height - 2);
                    // The label is centred by its baseline: a height of 24 with ascent 11 and
                    // descent 3 gives (24 + 11 - 3) / 2 = 16, leaving 5 pixels above and below.
                    const std::string s = buttons[i].label;
                    label(r.x + (r.width - textWidth(font, s)) / 2,
                          r.y + (r.height + font->ascent - font->descent) / 2, s);
                }
                XFlush(display);
            };

            // The loop ends at an answer, Escape, the window's close, the
            // window or its owner going away, or the server going away.
            bool done = !shown;
            while (!done) {
                // XNextEvent cannot be used once the connection broke: wait
                // here, and let XPending find out.
                if (!XPending(display)) {
                    if (lost) break;
                    pollfd p{ConnectionNumber(display), POLLIN, 0};
                    // Waits without a time limit. A signal that interrupts it does no harm: the
                    // loop just checks for events again.
                    poll(&p, 1, -1);
                    continue;
                }
                XEvent e;
                XNextEvent(display, &e);
                // Must come before the filter below, which drops events of other windows. The
                // result is still the cautious answer.
                if (ownerTop && e.type == DestroyNotify && e.xdestroywindow.window == ownerTop) break;
                if (e.xany.window != window) continue;
                switch (e.type) {
                // The focus is set only now because X refuses it for a window that is not yet
                // viewable.
                case MapNotify:
                    // Without a window manager nobody else gives us the keyboard.
                    XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
                    break;
                case Expose:
                    // A count of 0 marks the last of a run of exposures, so the run costs one
                    // repaint.
                    if (e.xexpose.count == 0) paint();
                    break;
                case ButtonPress:
                    if (e.xbutton.button == Button1) {
                        // A press outside the buttons gives -1, and its release is then ignored.
                        pressed = buttonAt(e.xbutton.x, e.xbutton.y);
                        paint();
                    }
                    break;
                case ButtonRelease:
                    if (e.xbutton.button == Button1 && pressed >= 0) {
                        // A button is taken only when released over the same one: pressing Cancel
                        // and letting go over OK answers nothing and just repaints.
                        if (buttonAt(e.xbutton.x, e.xbutton.y) == pressed) {
                            result = buttons[pressed].answer;
                            done = true;
                        }
                        pressed = -1;
                        if (!done) paint();
                    }
                    break;
                case KeyPress: {
                    // Index 0 is the key without modifiers, so Shift or Caps Lock makes no
                    // difference.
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
                    // Closing sets no answer, so the cautious one chosen at the start is returned.
                    if (static_cast<Atom>(e.xclient.data.l[0]) == wmDelete) done = true;
                    break;
                case DestroyNotify: done = true; break;
                default: break;
                }
            }
            // Also after a lost connection: these free our side's memory, and
            // their requests go nowhere.
            XFreeGC(display, gc);
            // After a DestroyNotify the window is already gone; the error this then causes falls
            // within the traps above.
            XDestroyWindow(display, window);
        }
        // Outside the branch above, so the font is also freed when the dialog was not built.
        if (font) XFreeFont(display, font);
    }
    // The connection is closed while still registered, because closing can itself run into a
    // broken connection.
    XCloseDisplay(display);
    quiet.reset();
    if (!shown) return false;
    *answer = result;
    return true;
}

}  // namespace Zarvex
