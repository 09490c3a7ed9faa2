// brisolen-xgrab: reads pixels at the X level for Windows programs under
// Wine, which cannot call Xlib themselves and start this program instead.
//
// Wine keeps the OpenGL surface of a child window in an X window of its own,
// redirected by Composite and parked under a 1 x 1 window outside the screen:
// the window's pixels reach neither GDI nor a grab of the root, but XGetImage
// on that X window shows them. Wine sets no property naming it, so it is found
// by what is known: it belongs to the X clients of the process that owns the
// top-level X window (its _NET_WM_PID, matched through X-Resource) and has the
// child's size.
//
// Wine gives a Windows caller neither the exit status of a Linux program nor
// its output through a pipe, nor a handle to wait on; so with --answer FILE the
// whole answer is written to FILE.part and renamed to FILE, whose appearance
// tells the caller it is complete. The answer is a binary PPM picture (a
// comment line names the X window read), "ok ..." after writing a PNG, or
// one line "error: ...". Without --answer it goes to stdout.
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>
#include <cairo.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

const char* const kUsage =
    "usage: brisolen-xgrab [--answer FILE] gl-surface TOPLEVEL-XID WIDTH HEIGHT [OUT.png]\n"
    "       brisolen-xgrab [--answer FILE] screen X Y WIDTH HEIGHT [OUT.png]\n"
    "gl-surface: the X window holding the GL surface of a WIDTH x HEIGHT child window\n"
    "of the Wine process that owns the top-level X window TOPLEVEL-XID.\n"
    "screen: a rectangle of the screen as shown.\n"
    "Answers with a PPM picture, or \"ok\" after writing OUT.png, or one line \"error: ...\",\n"
    "on stdout or, complete when it appears, in FILE.\n";

struct Failure {
    std::string text;
};

std::string hex(unsigned long value) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", value);
    return text;
}

long number(const char* text, const char* what) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 0);
    if (!*text || *end) throw Failure{std::string("not a number for ") + what + ": " + text};
    return value;
}

// X errors (a window that went away, a BadMatch read) become answers, not exits.
int lastError = 0;
int onError(Display*, XErrorEvent* e) {
    lastError = e->error_code;
    return 0;
}

struct Tree {
    ::Window parent = 0;
    std::vector<::Window> children;
};

Tree query(Display* d, ::Window w) {
    Tree t;
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(d, w, &root, &parent, &children, &count)) {
        t.parent = parent;
        t.children.assign(children, children + count);
    }
    if (children) XFree(children);
    return t;
}

long windowPid(Display* d, ::Window w) {
    const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", True);
    if (pidAtom == None) return -1;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(d, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
            Success &&
        type == XA_CARDINAL && format == 32 && count == 1)
        pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
    if (data) XFree(data);
    return pid;
}

// The resource-id ranges of every X client of process pid.
struct Range {
    XID base, mask;
};
std::vector<Range> clientsOf(Display* d, long pid) {
    int event = 0, error = 0;
    if (!XResQueryExtension(d, &event, &error)) throw Failure{"the X server lacks the X-Resource extension"};
    XResClientIdSpec everyClientsPid{0, XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue* ids = nullptr;
    if (XResQueryClientIds(d, 1, &everyClientsPid, &count, &ids) != Success) throw Failure{"X-Resource gave no client ids"};
    std::set<XID> owned;
    for (long i = 0; i < count; ++i) {
        const auto& [client, length, value] = ids[i];
        (void)length, (void)value;
        if (XResGetClientPid(&ids[i]) == pid) owned.insert(client.client);
    }
    XResClientIdsDestroy(count, ids);
    int clients = 0;
    XResClient* list = nullptr;
    std::vector<Range> ranges;
    // Unlike XResQueryClientIds, this returns an Xlib status: non-zero is success.
    if (XResQueryClients(d, &clients, &list)) {
        for (int i = 0; i < clients; ++i)
            for (XID id : owned)
                if ((id & ~list[i].resource_mask) == list[i].resource_base)
                    ranges.push_back({list[i].resource_base, list[i].resource_mask});
        XFree(list);
    }
    return ranges;
}

struct Candidate {
    ::Window window;
    int width, height;
};

void collect(Display* d, ::Window under, ::Window skip, const std::vector<Range>& ranges, int width, int height,
             std::vector<Candidate>& out) {
    for (::Window w : query(d, under).children) {
        bool ours = false;
        for (const Range& r : ranges) ours = ours || (w & ~r.mask) == r.base;
        XWindowAttributes a{};
        const bool viewable = ours && w != skip && XGetWindowAttributes(d, w, &a) && a.c_class == InputOutput &&
                              a.map_state == IsViewable;
        // A negative size asks for every window of the process.
        if (viewable && (width < 0 || (std::abs(a.width - width) <= 1 && std::abs(a.height - height) <= 1)))
            out.push_back({w, a.width, a.height});
        collect(d, w, skip, ranges, width, height, out);
    }
}

// The X window holding the GL surface; the exact size wins over one a pixel
// short or long (Wine sometimes sizes it from a rounded rectangle).
::Window findGlSurface(Display* d, ::Window toplevel, int width, int height) {
    XWindowAttributes top{};
    if (!XGetWindowAttributes(d, toplevel, &top) || lastError)
        throw Failure{"no X window " + hex(toplevel)};
    const long pid = windowPid(d, toplevel);
    if (pid <= 0) throw Failure{"the X window " + hex(toplevel) + " names no process (_NET_WM_PID)"};
    const std::vector<Range> ranges = clientsOf(d, pid);
    if (ranges.empty()) throw Failure{"process " + std::to_string(pid) + " has no X client"};
    std::vector<Candidate> found;
    collect(d, DefaultRootWindow(d), toplevel, ranges, width, height, found);
    std::vector<Candidate> exact;
    for (const Candidate& c : found)
        if (c.width == width && c.height == height) exact.push_back(c);
    const std::vector<Candidate>& best = exact.empty() ? found : exact;
    const std::string wanted = std::to_string(width) + " x " + std::to_string(height);
    if (best.empty()) {
        // What the process does show, to tell a window not made yet from one of another size.
        std::vector<Candidate> all;
        collect(d, DefaultRootWindow(d), toplevel, ranges, -1, -1, all);
        std::string shown;
        for (const Candidate& c : all)
            if (c.width > 1 || c.height > 1) shown += " " + std::to_string(c.width) + "x" + std::to_string(c.height);
        throw Failure{"process " + std::to_string(pid) + " shows no X window of " + wanted +
                      " (it shows:" + (shown.empty() ? std::string(" none") : shown) + ")"};
    }
    if (best.size() > 1) {
        std::string names;
        for (const Candidate& c : best) names += " " + hex(c.window);
        throw Failure{"several X windows of process " + std::to_string(pid) + " could hold the " + wanted +
                      " surface:" + names};
    }
    return best.front().window;
}

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    std::string source;
};

int shift(unsigned long mask) { return mask ? __builtin_ctzl(mask) : 0; }

Picture read(Display* d, ::Window w, int x, int y, int width, int height, const std::string& source) {
    XSync(d, False);
    lastError = 0;
    XImage* image = XGetImage(d, w, x, y, width, height, AllPlanes, ZPixmap);
    XSync(d, False);
    if (!image || lastError) {
        if (image) XDestroyImage(image);
        throw Failure{"cannot read " + source + " (X error " + std::to_string(lastError) + ")"};
    }
    Picture p{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3), source};
    const unsigned long masks[3] = {image->red_mask, image->green_mask, image->blue_mask};
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col) {
            const unsigned long v = XGetPixel(image, col, row);
            for (int c = 0; c < 3; ++c) {
                const unsigned long m = masks[c];
                const unsigned long top = m >> shift(m);
                const unsigned long level = (v & m) >> shift(m);
                p.rgb[(static_cast<std::size_t>(row) * width + col) * 3 + c] =
                    static_cast<std::uint8_t>(top ? level * 255 / top : 0);
            }
        }
    XDestroyImage(image);
    return p;
}

std::string ppm(const Picture& p) {
    char header[160];
    std::snprintf(header, sizeof header, "P6\n# %s\n%d %d\n255\n", p.source.c_str(), p.width, p.height);
    return header + std::string(p.rgb.begin(), p.rgb.end());
}

std::string writePng(const Picture& p, const std::string& path) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, p.width, p.height);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < p.height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
        for (int x = 0; x < p.width; ++x) {
            const std::uint8_t* c = &p.rgb[(static_cast<std::size_t>(y) * p.width + x) * 3];
            row[x] = (std::uint32_t{c[0]} << 16) | (std::uint32_t{c[1]} << 8) | c[2];
        }
    }
    cairo_surface_mark_dirty(surface);
    const cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) throw Failure{path + ": " + cairo_status_to_string(status)};
    return "ok " + std::to_string(p.width) + " " + std::to_string(p.height) + " " + p.source + "\n";
}

bool sensible(long width, long height) { return width > 0 && height > 0 && width <= 8192 && height <= 8192; }

// Complete or not at all: written aside, then renamed into place.
int answer(const std::string& text, const std::string& file) {
    if (file.empty()) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    const std::string part = file + ".part";
    FILE* out = std::fopen(part.c_str(), "wb");
    if (!out) return 1;
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    if (std::fclose(out) != 0 || !written || std::rename(part.c_str(), file.c_str()) != 0) {
        std::remove(part.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string answerFile;
    if (args.size() >= 2 && args[0] == "--answer") {
        answerFile = args[1];
        args.erase(args.begin(), args.begin() + 2);
    }
    try {
        const bool surface = !args.empty() && args[0] == "gl-surface" && (args.size() == 4 || args.size() == 5);
        const bool screen = !args.empty() && args[0] == "screen" && (args.size() == 5 || args.size() == 6);
        if (!surface && !screen) throw Failure{std::string("bad arguments\n") + kUsage};
        const std::size_t fixed = surface ? 4 : 5;
        const std::string png = args.size() > fixed ? args[fixed] : std::string();

        Display* d = XOpenDisplay(nullptr);
        if (!d) throw Failure{"cannot open the display (is DISPLAY set?)"};
        XSetErrorHandler(onError);
        Picture picture;
        if (surface) {
            const ::Window top = static_cast<::Window>(number(args[1].c_str(), "TOPLEVEL-XID"));
            const long width = number(args[2].c_str(), "WIDTH"), height = number(args[3].c_str(), "HEIGHT");
            if (!sensible(width, height)) throw Failure{"the size is not sensible"};
            const ::Window w = findGlSurface(d, top, static_cast<int>(width), static_cast<int>(height));
            XWindowAttributes a{};
            XGetWindowAttributes(d, w, &a);
            picture = read(d, w, 0, 0, a.width, a.height, "window " + hex(w));
        } else {
            const long x = number(args[1].c_str(), "X"), y = number(args[2].c_str(), "Y");
            const long width = number(args[3].c_str(), "WIDTH"), height = number(args[4].c_str(), "HEIGHT");
            if (!sensible(width, height)) throw Failure{"the size is not sensible"};
            picture = read(d, DefaultRootWindow(d), static_cast<int>(x), static_cast<int>(y), static_cast<int>(width),
                           static_cast<int>(height), "screen");
        }
        XCloseDisplay(d);
        return answer(png.empty() ? ppm(picture) : writePng(picture, png), answerFile);
    } catch (const Failure& f) {
        answer("error: " + f.text + "\n", answerFile);
        return 1;
    }
}
