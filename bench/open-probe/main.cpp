// Measures the running program from outside, as a user's X server sees it: how long a start takes until the
// first window maps, and how long a press on the closed strip (or the release that ends the shortcut's double
// tap) takes until the panel window's first size change, and whether the panel then stays open.
//   open_probe start <program> [arguments…]     prints the milliseconds from the start to the first map
//   open_probe open <pid> <click|key> <rounds>   prints one line per opening and a summary
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace {

double nowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Waits for the next event until the deadline (monotonic ms); false when none came.
bool nextEvent(Display* display, XEvent& event, double deadline) {
    while (!XPending(display)) {
        const double left = deadline - nowMs();
        if (left <= 0) return false;
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, static_cast<int>(std::max(1.0, left)));
    }
    XNextEvent(display, &event);
    return true;
}

void sleepMs(double ms) {
    timespec t{static_cast<time_t>(ms / 1000), static_cast<long>(static_cast<long long>(ms * 1e6) % 1000000000LL)};
    nanosleep(&t, nullptr);
}

int start(Display* display, char** argv) {
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);
    const double begin = nowMs();
    const pid_t child = fork();
    if (child == 0) {
        execv(argv[0], argv);
        _exit(127);
    }
    std::optional<double> mapped;
    XEvent event;
    while (!mapped && nextEvent(display, event, begin + 10000))
        if (event.type == MapNotify) mapped = nowMs() - begin;
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    if (!mapped) {
        std::fprintf(stderr, "open_probe: no window mapped within 10 s\n");
        return 1;
    }
    std::printf("%.1f\n", *mapped);
    return 0;
}

std::optional<long> windowPid(Display* display, Window window) {
    static const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<long> pid;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        data && count == 1 && format == 32)
        pid = *reinterpret_cast<long*>(data);
    if (data) XFree(data);
    return pid;
}

// The program's viewable window at the top centre of the screen: the strip.
void findStrip(Display* display, Window window, long pid, std::optional<Window>& found) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable &&
        windowPid(display, window) == pid) {
        int x = 0, y = 0;
        Window child;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
        const int centre = DisplayWidth(display, DefaultScreen(display)) / 2;
        if (y == 0 && std::abs(x + attributes.width / 2 - centre) <= 1) {
            found = window;
            return;
        }
    }
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return;
    for (unsigned i = 0; i < count && !found; ++i) findStrip(display, children[i], pid, found);
    if (children) XFree(children);
}

struct Geometry {
    int x = 0, y = 0;
    unsigned width = 0, height = 0;
};

Geometry geometry(Display* display, Window window) {
    Geometry g;
    Window root, child;
    unsigned border = 0, depth = 0;
    XGetGeometry(display, window, &root, &g.x, &g.y, &g.width, &g.height, &border, &depth);
    XTranslateCoordinates(display, window, root, 0, 0, &g.x, &g.y, &child);
    return g;
}

void key(Display* display, KeySym symbol, bool down) {
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, symbol), down ? True : False, CurrentTime);
    XFlush(display);
}

int open(Display* display, long pid, bool click, int rounds) {
    std::optional<Window> strip;
    findStrip(display, DefaultRootWindow(display), pid, strip);
    if (!strip) {
        std::fprintf(stderr, "open_probe: no strip of pid %ld on the screen\n", pid);
        return 1;
    }
    XSelectInput(display, *strip, StructureNotifyMask);
    const Geometry closed = geometry(display, *strip);
    // The pointer rests on the strip for both ways in, as a user's does who just clicked it.
    XTestFakeMotionEvent(display, -1, closed.x + static_cast<int>(closed.width) / 2,
                         closed.y + static_cast<int>(closed.height) / 2, CurrentTime);
    XSync(display, False);
    sleepMs(300);
    std::vector<double> latencies;
    int stayedOpen = 0;
    for (int round = 1; round <= rounds; ++round) {
        XSync(display, False);
        while (XPending(display)) {
            XEvent stale;
            XNextEvent(display, &stale);
        }
        double sent = 0;
        if (click) {
            sent = nowMs();
            XTestFakeButtonEvent(display, 1, True, CurrentTime);
            XFlush(display);
        } else {
            // A double tap is two whole taps: it opens on the second release.
            key(display, XK_Alt_L, true);
            key(display, XK_Alt_L, false);
            sleepMs(60);
            key(display, XK_Alt_L, true);
            sleepMs(60);
            sent = nowMs();
            key(display, XK_Alt_L, false);
        }
        std::optional<double> changed;
        XEvent event;
        const double deadline = sent + 1000;
        // The press is held 60 ms, as a finger does; the release goes out even while the answer is late.
        bool released = !click;
        while (!changed) {
            const double wait = released ? deadline : std::min(deadline, sent + 60);
            if (!nextEvent(display, event, wait)) {
                if (!released) {
                    XTestFakeButtonEvent(display, 1, False, CurrentTime);
                    XFlush(display);
                    released = true;
                    continue;
                }
                break;
            }
            if (event.type == ConfigureNotify && static_cast<unsigned>(event.xconfigure.height) != closed.height)
                changed = nowMs() - sent;
        }
        if (!released) {
            sleepMs(std::max(0.0, sent + 60 - nowMs()));
            XTestFakeButtonEvent(display, 1, False, CurrentTime);
            XFlush(display);
        }
        // Open means still open well after any fall back would have shown.
        sleepMs(600);
        const bool open = geometry(display, *strip).height > closed.height;
        if (open) ++stayedOpen;
        if (changed) latencies.push_back(*changed);
        std::printf("round %2d: first size change %s, %s\n", round,
                    changed ? (std::to_string(*changed).substr(0, 6) + " ms").c_str() : "none within 1 s",
                    open ? "open" : "closed again");
        std::fflush(stdout);
        if (open) {
            key(display, XK_Escape, true);
            key(display, XK_Escape, false);
        }
        // Closing animates; the next round starts from the closed strip at rest.
        const double until = nowMs() + 3000;
        while (nowMs() < until && geometry(display, *strip).height != closed.height) sleepMs(50);
        sleepMs(400);
    }
    std::sort(latencies.begin(), latencies.end());
    if (!latencies.empty())
        std::printf("%s: %d of %d stayed open; first size change median %.1f ms (%.1f–%.1f)\n",
                    click ? "click" : "double tap", stayedOpen, rounds, latencies[latencies.size() / 2],
                    latencies.front(), latencies.back());
    else
        std::printf("%s: %d of %d stayed open; no size change seen\n", click ? "click" : "double tap", stayedOpen,
                    rounds);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "open_probe: no display\n");
        return 1;
    }
    int status = 2;
    if (argc >= 3 && std::strcmp(argv[1], "start") == 0) {
        status = start(display, argv + 2);
    } else if (argc == 5 && std::strcmp(argv[1], "open") == 0) {
        status = open(display, std::atol(argv[2]), std::strcmp(argv[3], "click") == 0, std::atoi(argv[4]));
    } else {
        std::fprintf(stderr, "usage: open_probe start <program> [arguments…] | open <pid> <click|key> <rounds>\n");
    }
    XCloseDisplay(display);
    return status;
}
