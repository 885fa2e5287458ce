// The built program under a real X server, driven only from outside as a user drives it: keys typed through
// XTest go in; the panel window's place and size, the keyboard focus, the program's CPU time and its save files
// come out.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/base/Base64.h"
#include "platform/base/Files.h"
#include "platform/keys/KeyCodes.h"
#include "support/ChildProcess.h"
#include "support/FakeStatusNotifierWatcher.h"
#include "support/TempDir.h"
#include "support/XTest.h"
// After gtest and json: Xlib's None, Bool and Status macros would break their headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace lumetto {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::FakeStatusNotifierWatcher;
using testing::XTestInput;
using Clock = std::chrono::steady_clock;

// Closed panel: the 200 × 32 notch band of a screen without a notch, widened by 44 on each side.
constexpr int closedWidth = 288;
constexpr int closedHeight = 32;
// Open on the menu's Arcade tab: the notch width + 120 wide, the band + the menu's two rows of tiles high.
constexpr int menuWidth = 320;
constexpr int menuHeight = 32 + 188;

struct Box {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Box&) const = default;
    bool isEmpty() const { return width <= 0 || height <= 0; }
};

void PrintTo(const Box& box, std::ostream* out) {
    *out << box.width << "×" << box.height << " at (" << box.x << ", " << box.y << ")";
}

std::string describe(const Box& box) {
    std::ostringstream out;
    PrintTo(box, &out);
    return out.str();
}

// The program is another process: waiting needs no main loop of ours, only short naps between looks.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    while (!done()) {
        if (Clock::now() > deadline) return done();
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Another client of the display that looks at the program's windows as the server has them.
class Observer {
public:
    Observer() : display_(XOpenDisplay(nullptr)) {}
    ~Observer() {
        if (display_) XCloseDisplay(display_);
    }
    Observer(const Observer&) = delete;
    Observer& operator=(const Observer&) = delete;

    bool isOpen() const { return display_ != nullptr; }
    ::Display* display() const { return display_; }
    ::Window root() const { return DefaultRootWindow(display_); }
    int screenWidth() const { return DisplayWidth(display_, DefaultScreen(display_)); }
    Atom atom(const char* name) const { return XInternAtom(display_, name, False); }

    std::optional<unsigned long> cardinal(::Window window, const char* property) const {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::optional<unsigned long> value;
        if (XGetWindowProperty(display_, window, atom(property), 0, 1, False, XA_CARDINAL, &type, &format, &count,
                               &after, &data) == Success &&
            data && format == 32 && count == 1)
            value = *reinterpret_cast<unsigned long*>(data);
        if (data) XFree(data);
        return value;
    }

    std::string title(::Window window) const {
        char* name = nullptr;
        std::string text;
        if (XFetchName(display_, window, &name) && name) text = name;
        if (name) XFree(name);
        return text;
    }

    // Every window below the root, depth first: a window manager puts the program's windows into frames.
    std::vector<::Window> allWindows() const {
        std::vector<::Window> found;
        std::vector<::Window> pending{root()};
        while (!pending.empty()) {
            ::Window parent = pending.back();
            pending.pop_back();
            ::Window rootReturn = 0, parentReturn = 0, *children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(display_, parent, &rootReturn, &parentReturn, &children, &count)) continue;
            for (unsigned i = 0; i < count; ++i) {
                found.push_back(children[i]);
                pending.push_back(children[i]);
            }
            if (children) XFree(children);
        }
        return found;
    }

    bool isViewable(::Window window) const {
        XWindowAttributes attributes;
        return XGetWindowAttributes(display_, window, &attributes) && attributes.map_state == IsViewable;
    }

    // The shown windows of the process with that title.
    std::vector<::Window> shownWindowsOf(pid_t pid, const std::string& name) const {
        std::vector<::Window> windows;
        for (::Window window : allWindows()) {
            if (cardinal(window, "_NET_WM_PID") != static_cast<unsigned long>(pid)) continue;
            if (isViewable(window) && title(window) == name) windows.push_back(window);
        }
        return windows;
    }

    // Every window of the process, for failure messages.
    std::string windowsOf(pid_t pid) const {
        std::ostringstream out;
        for (::Window window : allWindows()) {
            if (cardinal(window, "_NET_WM_PID") != static_cast<unsigned long>(pid)) continue;
            out << "  0x" << std::hex << window << std::dec << " \"" << title(window) << "\" "
                << (isViewable(window) ? "shown " : "hidden ") << describe(box(window, true)) << "\n";
        }
        std::string text = out.str();
        return text.empty() ? "  (no window)\n" : text;
    }

    // The window's rectangle in root coordinates; empty when it is not shown (unless asked anyway).
    Box box(::Window window, bool evenHidden = false) const {
        // The size and the position come from two requests: the server holds still between them, so a
        // window that moves and grows at once is never read half-way.
        XGrabServer(display_);
        XWindowAttributes attributes;
        const bool exists = XGetWindowAttributes(display_, window, &attributes);
        int x = 0, y = 0;
        ::Window child = 0;
        if (exists) XTranslateCoordinates(display_, window, root(), 0, 0, &x, &y, &child);
        XUngrabServer(display_);
        XFlush(display_);
        if (!exists || (!evenHidden && attributes.map_state != IsViewable)) return {};
        return Box{x, y, attributes.width, attributes.height};
    }

    ::Window focus() const {
        ::Window window = 0;
        int revert = 0;
        XGetInputFocus(display_, &window, &revert);
        return window;
    }

    // `window` is `ancestor` or lies inside it.
    bool isWithin(::Window window, ::Window ancestor) const {
        while (window != 0 && window != PointerRoot) {
            if (window == ancestor) return true;
            ::Window rootReturn = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(display_, window, &rootReturn, &parent, &children, &count)) return false;
            if (children) XFree(children);
            if (window == rootReturn) return false;
            window = parent;
        }
        return false;
    }

    bool hasWindowManager() const { return XGetSelectionOwner(display_, atom("WM_S0")) != 0; }

private:
    ::Display* display_;
};

// A decoded save slot: the envelope's payload, read back as JSON.
std::optional<nlohmann::json> slotPayload(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) return std::nullopt;
    auto envelope = nlohmann::json::parse(in, nullptr, false);
    if (!envelope.is_object() || !envelope.contains("payload") || !envelope["payload"].is_string()) return std::nullopt;
    auto bytes = base64::decode(envelope["payload"].get<std::string>());
    if (!bytes) return std::nullopt;
    auto payload = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
    if (payload.is_discarded()) return std::nullopt;
    return payload;
}

std::string stringField(const std::optional<nlohmann::json>& payload, const char* key) {
    if (!payload || !payload->is_object() || !payload->contains(key) || !(*payload)[key].is_string()) return {};
    return (*payload)[key].get<std::string>();
}

// User plus system CPU time of a process, in clock ticks.
long cpuTicks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name in parentheses may hold spaces; the fields after it are plain.
    auto close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    // After the name: state is field 3, utime 14, stime 15.
    for (int index = 3; index <= 15 && fields >> field; ++index) {
        if (index == 14) utime = std::stol(field);
        if (index == 15) stime = std::stol(field);
    }
    return utime + stime;
}

// How much a thread ran: its CPU time and how many times it was put on a CPU (/proc/<pid>/schedstat, where
// the kernel keeps scheduler statistics).
struct Schedule {
    unsigned long long cpuNanoseconds = 0;
    unsigned long long timesRun = 0;
};

std::optional<Schedule> mainThreadSchedule(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
    Schedule schedule;
    unsigned long long waited = 0;
    if (!(in >> schedule.cpuNanoseconds >> waited >> schedule.timesRun)) return std::nullopt;
    return schedule;
}

class PanelEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!observer_.isOpen()) GTEST_FAIL() << "no X display";
        if (!input_.isAvailable()) GTEST_FAIL() << "the X server has no XTest extension";
        try {
            watcher_ = std::make_unique<FakeStatusNotifierWatcher>();
        } catch (const std::exception& error) {
            GTEST_FAIL() << "no tray watcher on a session bus: " << error.what();
        }
        std::filesystem::permissions(home_.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
        for (auto folder : {"config/lumetto", "data", "cache", "runtime"})
            std::filesystem::create_directories(home_.path() / folder);
        std::filesystem::permissions(home_.path() / "runtime", std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
        // A user past onboarding: the program starts with the panel closed and the open shortcut live.
        std::ofstream(home_.path() / "config" / "lumetto" / "defaults.json") << R"({"hasCompletedOnboarding": true})";
    }

    void TearDown() override {
        if (program_ && program_->running()) {
            program_->signal(SIGTERM);
            program_->waitForExit(5);
        }
        // Whatever still runs is killed by the child's destructor.
        program_.reset();
    }

    std::map<std::string, std::string> environment() const {
        return {
            {"HOME", home_.path().string()},
            {"XDG_CONFIG_HOME", (home_.path() / "config").string()},
            {"XDG_DATA_HOME", (home_.path() / "data").string()},
            {"XDG_CACHE_HOME", (home_.path() / "cache").string()},
            {"XDG_RUNTIME_DIR", (home_.path() / "runtime").string()},
            {"NO_AT_BRIDGE", "1"},
            {"GDK_BACKEND", "x11"},
        };
    }

    // Starts the program and waits for its one shown panel window; false (with the reason in `failure_`) when
    // none appears.
    bool startProgram() {
        program_ = std::make_unique<ChildProcess>(std::string(LUMETTO_BINARY_DIR) + "/lumetto",
                                                  std::vector<std::string>{}, environment());
        bool found = waitUntil(
            [&] {
                auto windows = observer_.shownWindowsOf(program_->pid(), "Lumetto");
                if (windows.size() == 1) panel_ = windows.front();
                return windows.size() == 1 || !program_->running();
            },
            15s);
        if (!found || !program_->running()) {
            failure_ = std::string(program_->running() ? "no single shown panel window" : "the program ended") +
                       "; its windows:\n" + observer_.windowsOf(program_->pid());
            return false;
        }
        // The strip shows before start-up has finished and the open shortcut is live; the tray item registers
        // over the bus only after start-up has returned to the main loop, so once it is there, keys count.
        if (!watcher_->waitForItem(15)) {
            failure_ = "the program registered no tray item: its start-up did not finish";
            return false;
        }
        return true;
    }

    Box panelBox() const { return observer_.box(panel_); }
    Box closedBox() const { return Box{(observer_.screenWidth() - closedWidth) / 2, 0, closedWidth, closedHeight}; }
    Box menuBox() const { return Box{(observer_.screenWidth() - menuWidth) / 2, 0, menuWidth, menuHeight}; }

    bool waitForBox(const Box& expected, std::chrono::milliseconds timeout = 3s) {
        return waitUntil([&] { return panelBox() == expected; }, timeout);
    }

    // Open beyond the strip and at rest: while the springs move, the frame changes every few frames, so a
    // quarter of a second without a change means they have settled.
    bool waitForRest(std::chrono::milliseconds timeout = 3s) {
        Box last;
        auto since = Clock::now();
        return waitUntil(
            [&] {
                Box now = panelBox();
                if (!(now == last)) {
                    last = now;
                    since = Clock::now();
                }
                return now.height > closedHeight && Clock::now() - since > 250ms;
            },
            timeout);
    }

    bool panelHasFocus() const { return observer_.isWithin(observer_.focus(), panel_); }

    // Two quick taps of the left Alt key, as a user opens the panel.
    void doubleTapOption() {
        for (int tap = 0; tap < 2; ++tap) {
            input_.key(keys::option, true);
            std::this_thread::sleep_for(30ms);
            input_.key(keys::option, false);
            std::this_thread::sleep_for(60ms);
        }
    }

    void tap(keys::KeyCode key) {
        input_.key(key, true);
        std::this_thread::sleep_for(15ms);
        input_.key(key, false);
    }

    // Opens the panel with the shortcut and waits until it is fully open and has the keyboard: at `expected`, or
    // without one, larger than the strip and no longer growing.
    ::testing::AssertionResult openPanel(const std::optional<Box>& expected) {
        doubleTapOption();
        if (expected && !waitForBox(*expected))
            return ::testing::AssertionFailure() << "the panel is " << describe(panelBox()) << ", not "
                                                 << describe(*expected) << " after the double tap";
        if (!expected && !waitForRest())
            return ::testing::AssertionFailure()
                   << "the panel did not open and come to rest; it is " << describe(panelBox());
        if (!waitUntil([&] { return panelHasFocus(); }, 3s))
            return ::testing::AssertionFailure() << "the open panel has no keyboard focus (focus is 0x" << std::hex
                                                 << observer_.focus() << ", panel 0x" << panel_ << ")";
        return ::testing::AssertionSuccess();
    }

    std::filesystem::path slotFile(const std::string& key) const {
        return home_.path() / "data" / "Lumetto" / "SavedGames" / (key + ".json");
    }

    // Waits until the slot's payload satisfies `accept`; answers the last payload read.
    std::optional<nlohmann::json> waitForSlot(const std::string& key,
                                              const std::function<bool(const nlohmann::json&)>& accept,
                                              std::chrono::milliseconds timeout = 5s) {
        std::optional<nlohmann::json> last;
        waitUntil(
            [&] {
                last = slotPayload(slotFile(key));
                return last && accept(*last);
            },
            timeout);
        return last;
    }

    std::optional<nlohmann::json> waitForState(const std::string& key, const std::string& state) {
        return waitForSlot(key, [&](const nlohmann::json& payload) { return stringField(payload, "state") == state; });
    }

    std::optional<nlohmann::json> waitForNavigation(const std::string& screen, std::chrono::milliseconds timeout = 5s) {
        return waitForSlot(
            "navigation",
            [&](const nlohmann::json& payload) { return payload.is_string() && payload.get<std::string>() == screen; },
            timeout);
    }

    static std::string dump(const std::optional<nlohmann::json>& payload) {
        return payload ? payload->dump() : std::string("(no readable slot)");
    }

    TempDir home_;
    Observer observer_;
    XTestInput input_;
    std::unique_ptr<FakeStatusNotifierWatcher> watcher_;
    std::unique_ptr<ChildProcess> program_;
    ::Window panel_ = 0;
    std::string failure_;
};

TEST_F(PanelEndToEndTest, ClosedStripHangsFromTheTopCentreOfTheScreen) {
    ASSERT_TRUE(startProgram()) << failure_;
    EXPECT_TRUE(waitForBox(closedBox())) << "the closed panel is " << describe(panelBox());
    EXPECT_EQ(panelBox(), closedBox());
}

TEST_F(PanelEndToEndTest, DoubleTapOfAltGrowsThePanelToTheMenuWithTheKeyboardAndEscapeClosesIt) {
    ASSERT_TRUE(startProgram()) << failure_;
    ASSERT_TRUE(waitForBox(closedBox())) << "the closed panel is " << describe(panelBox());

    doubleTapOption();
    // The springs move the frame over several frames: sample it until it reaches the open size.
    std::vector<Box> seen;
    bool opened = waitUntil(
        [&] {
            Box now = panelBox();
            if (seen.empty() || !(seen.back() == now)) seen.push_back(now);
            return now == menuBox();
        },
        3s);
    std::string trail;
    for (const auto& box : seen) trail += "  " + describe(box) + "\n";
    ASSERT_TRUE(opened) << "sizes seen after the double tap:\n" << trail;
    int between = 0;
    for (const auto& box : seen) {
        EXPECT_GE(box.width, closedWidth) << trail;
        EXPECT_LE(box.width, menuWidth) << trail;
        EXPECT_GE(box.height, closedHeight) << trail;
        EXPECT_LE(box.height, menuHeight) << trail;
        // Growth is symmetric: the panel stays centred on the screen's top edge.
        EXPECT_EQ(box.x * 2 + box.width, observer_.screenWidth()) << trail;
        EXPECT_EQ(box.y, 0) << trail;
        between += box.height > closedHeight && box.height < menuHeight;
    }
    EXPECT_GE(between, 2) << "the panel jumped open instead of growing; sizes seen:\n" << trail;
    EXPECT_TRUE(waitUntil([&] { return panelHasFocus(); }, 3s))
        << "focus is on 0x" << std::hex << observer_.focus() << ", the panel is 0x" << panel_;

    tap(keys::escape);
    EXPECT_TRUE(waitForBox(closedBox())) << "after Escape the panel is " << describe(panelBox());
}

// A plain window of the test, standing for the application the user worked in before opening the panel.
class TestWindow {
public:
    explicit TestWindow(const Observer& observer) : observer_(observer) {
        ::Display* display = observer.display();
        window_ = XCreateSimpleWindow(display, observer.root(), 100, 300, 300, 200, 0, 0, 0xffffff);
        XStoreName(display, window_, "editor");
        XWMHints hints{};
        hints.flags = InputHint | StateHint;
        hints.input = True;
        hints.initial_state = NormalState;
        XSetWMHints(display, window_, &hints);
        XMapWindow(display, window_);
        XSync(display, False);
    }
    ~TestWindow() {
        XDestroyWindow(observer_.display(), window_);
        XSync(observer_.display(), False);
    }
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    ::Window id() const { return window_; }

    // Asks the window manager to activate it, the way a pager or task bar does.
    void activate() {
        ::Display* display = observer_.display();
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window_;
        event.xclient.message_type = observer_.atom("_NET_ACTIVE_WINDOW");
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2;  // from a pager: no focus-stealing rules apply
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, observer_.root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XSync(display, False);
    }

    bool isManaged() const {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        bool managed = XGetWindowProperty(observer_.display(), window_, observer_.atom("WM_STATE"), 0, 2, False,
                                          AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
                       count > 0;
        if (data) XFree(data);
        return managed;
    }

private:
    const Observer& observer_;
    ::Window window_ = 0;
};

// A window manager on the test display for one test; stopped again before the next test runs.
class WindowManager {
public:
    explicit WindowManager(const std::map<std::string, std::string>& environment)
        : process_("/usr/bin/openbox", {"--sm-disable"}, environment) {}
    ~WindowManager() {
        process_.signal(SIGTERM);
        process_.waitForExit(5);
    }
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    bool running() { return process_.running(); }

private:
    ChildProcess process_;
};

TEST_F(PanelEndToEndTest, UnderAWindowManagerClosingGivesTheKeyboardBackToTheWindowThatHadIt) {
    if (!std::filesystem::exists("/usr/bin/openbox")) GTEST_FAIL() << "openbox is not installed";
    ASSERT_FALSE(observer_.hasWindowManager()) << "another window manager already runs on this display";
    WindowManager openbox(environment());
    ASSERT_TRUE(waitUntil([&] { return observer_.hasWindowManager() || !openbox.running(); }, 10s) && openbox.running())
        << "openbox did not take the display";

    ASSERT_TRUE(startProgram()) << failure_;
    TestWindow editor(observer_);
    ASSERT_TRUE(waitUntil([&] { return editor.isManaged(); }, 5s)) << "openbox did not manage the test window";
    editor.activate();
    ASSERT_TRUE(waitUntil([&] { return observer_.isWithin(observer_.focus(), editor.id()); }, 5s))
        << "the test window did not get the keyboard; focus is on 0x" << std::hex << observer_.focus();

    ASSERT_TRUE(openPanel(menuBox()));
    tap(keys::escape);
    EXPECT_TRUE(waitUntil([&] { return observer_.isWithin(observer_.focus(), editor.id()); }, 5s))
        << "after Escape the focus is on 0x" << std::hex << observer_.focus() << ", not on the test window 0x"
        << editor.id() << " (the panel is 0x" << panel_ << ")";
    EXPECT_TRUE(waitForBox(closedBox())) << "after Escape the panel is " << describe(panelBox());
}

// Where nothing moves the program does not run: on the open menu, on a runner waiting for its start (only its
// blink wakes it, twice in 3.2 s) and with the panel closed.
TEST_F(PanelEndToEndTest, PanelAtRestUsesAlmostNoProcessorTime) {
    ASSERT_TRUE(startProgram()) << failure_;
    const pid_t pid = program_->pid();
    const long hz = ::sysconf(_SC_CLK_TCK);
    auto expectAtRest = [&](const char* what) {
        // The springs, the cross-fade and the highlights have long ended by then.
        std::this_thread::sleep_for(1s);
        const long ticksBefore = cpuTicks(pid);
        const auto mainBefore = mainThreadSchedule(pid);
        std::this_thread::sleep_for(2s);
        const long ticksAfter = cpuTicks(pid);
        const auto mainAfter = mainThreadSchedule(pid);
        ASSERT_GE(ticksBefore, 0);
        // Measured once here over 2 s: the runner's screen redrawing at 60 frames a second used 4–7 ticks of
        // 10 ms, the open menu ticking without redrawing 1 tick, the closed panel at rest 0. One tick allows for
        // a tick boundary falling in the window while any redraw loop clearly exceeds it.
        EXPECT_LE(ticksAfter - ticksBefore, std::max(1L, hz / 100))
            << what << " used " << (ticksAfter - ticksBefore) << " ticks of 1/" << hz << " s in 2 s";
        // Ticks are coarse; how often the main thread ran is not. Any 60 Hz loop wakes it at least 120 times in
        // 2 s (238 measured for the open menu before it rested, 258–283 for the runner), a panel at rest a few
        // times; 20 leaves room for stray work such as a bus message.
        if (mainBefore && mainAfter) {
            EXPECT_LE(mainAfter->timesRun - mainBefore->timesRun, 20u)
                << what << ": the main thread ran " << (mainAfter->timesRun - mainBefore->timesRun)
                << " times and used " << (mainAfter->cpuNanoseconds - mainBefore->cpuNanoseconds) / 1000
                << " µs in 2 s";
        }
    };

    ASSERT_TRUE(openPanel(menuBox()));
    expectAtRest("the open menu");
    // The runner is the first tile of the Arcade tab, selected when the menu opens.
    tap(keys::returnKey);
    ASSERT_EQ(dump(waitForNavigation("runner", 5s)), "\"runner\"") << "Return on the menu did not open the runner";
    expectAtRest("the runner waiting for its start");
    tap(keys::escape);
    ASSERT_TRUE(waitForBox(closedBox())) << "after Escape the panel is " << describe(panelBox());
    expectAtRest("the closed panel");
}

TEST_F(PanelEndToEndTest, RunnerIsPlayedPausedAndLeftFromTheKeyboard) {
    ASSERT_TRUE(startProgram()) << failure_;
    ASSERT_TRUE(openPanel(menuBox()));

    // The runner is the first tile of the Arcade tab, selected when the menu opens.
    tap(keys::returnKey);
    auto navigation = waitForNavigation("runner");
    ASSERT_EQ(dump(navigation), "\"runner\"") << "Return on the menu did not open the runner";

    tap(keys::space);
    auto runner = waitForState("runner", "running");
    ASSERT_EQ(stringField(runner, "state"), "running") << "after Space the runner's slot holds " << dump(runner);
    tap(keys::p);
    runner = waitForState("runner", "paused");
    EXPECT_EQ(stringField(runner, "state"), "paused") << "after P the runner's slot holds " << dump(runner);
    tap(keys::p);
    runner = waitForState("runner", "running");
    EXPECT_EQ(stringField(runner, "state"), "running") << "after a second P the runner's slot holds " << dump(runner);

    // Without a jump the buddy meets the first obstacle: the run ends and its score becomes the stored best.
    runner = waitForSlot("runner", [](const nlohmann::json& payload) { return stringField(payload, "state") == "dead"; },
                         20s);
    ASSERT_EQ(stringField(runner, "state"), "dead") << "the run did not end; the slot holds " << dump(runner);
    const auto score = runner->value("score", std::int64_t{-1});
    EXPECT_GT(score, 0);
    std::optional<nlohmann::json> defaults;
    waitUntil(
        [&] {
            std::ifstream in(home_.path() / "config" / "lumetto" / "defaults.json");
            auto parsed = nlohmann::json::parse(in, nullptr, false);
            if (parsed.is_discarded() || !parsed.is_object()) return false;
            defaults = parsed;
            return parsed.value("bestScore.runner", std::int64_t{0}) == score;
        },
        2s);
    EXPECT_EQ(defaults ? defaults->value("bestScore.runner", std::int64_t{0}) : 0, score)
        << "the new best was not recorded in the settings";
    tap(keys::r);
    runner = waitForState("runner", "idle");
    EXPECT_EQ(stringField(runner, "state"), "idle") << "after R the runner's slot holds " << dump(runner);

    tap(keys::backtick);
    navigation = waitForNavigation("menu");
    EXPECT_EQ(dump(navigation), "\"menu\"") << "backtick did not return to the menu";
}

std::vector<int> boardOf(const std::optional<nlohmann::json>& payload) {
    std::vector<int> board;
    if (!payload || !payload->is_object() || !payload->contains("board") || !(*payload)["board"].is_array())
        return board;
    for (const auto& cell : (*payload)["board"])
        if (cell.is_number_integer()) board.push_back(cell.get<int>());
    return board;
}

int tileCount(const std::vector<int>& board) {
    int count = 0;
    for (int cell : board) count += cell != 0;
    return count;
}

TEST_F(PanelEndToEndTest, TwentyFortyEightKeepsItsBoardWhileThePanelIsClosedAndReopensOnIt) {
    ASSERT_TRUE(startProgram()) << failure_;
    ASSERT_TRUE(openPanel(menuBox()));

    tap(keys::tab);  // Arcade → Puzzles, whose first tile is 2048
    tap(keys::returnKey);
    auto navigation = waitForNavigation("twenty48");
    ASSERT_EQ(dump(navigation), "\"twenty48\"") << "Tab and Return on the menu did not open 2048";

    for (auto arrow : {keys::left, keys::up, keys::right, keys::down}) {
        tap(arrow);
        std::this_thread::sleep_for(40ms);
    }
    auto game = waitForSlot("twenty48", [](const nlohmann::json& payload) {
        return stringField(payload, "state") == "running" && boardOf(payload).size() == 16 &&
               tileCount(boardOf(payload)) >= 2;
    });
    ASSERT_EQ(stringField(game, "state"), "running") << "2048's slot holds " << dump(game);
    auto board = boardOf(game);
    ASSERT_EQ(board.size(), 16u) << dump(game);
    ASSERT_GE(tileCount(board), 2) << dump(game);
    // Later arrows and their saves could still be on their way under load; take the board once it has held
    // still for half a second.
    for (auto deadline = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < deadline;) {
        std::this_thread::sleep_for(500ms);
        auto settled = slotPayload(slotFile("twenty48"));
        if (!settled || boardOf(settled).size() != 16) continue;
        if (boardOf(settled) == board) break;
        board = boardOf(settled);
    }

    tap(keys::escape);
    ASSERT_TRUE(waitForBox(closedBox())) << "Escape on 2048 left the panel at " << describe(panelBox());
    // Closing saved every game; the board went into the save as it was.
    EXPECT_EQ(boardOf(slotPayload(slotFile("twenty48"))), board);

    ASSERT_TRUE(openPanel(std::nullopt));
    EXPECT_EQ(boardOf(slotPayload(slotFile("twenty48"))), board) << "reopening changed the saved board";
    navigation = slotPayload(slotFile("navigation"));
    EXPECT_EQ(dump(navigation), "\"twenty48\"") << "the panel did not reopen on 2048";
    // The keys go to 2048 again: the board moves.
    for (auto arrow : {keys::left, keys::up, keys::right, keys::down}) {
        tap(arrow);
        std::this_thread::sleep_for(40ms);
    }
    game = waitForSlot("twenty48", [&](const nlohmann::json& payload) { return boardOf(payload) != board; });
    EXPECT_NE(boardOf(game), board) << "arrows after reopening did not move 2048's board: " << dump(game);
    EXPECT_EQ(stringField(game, "state"), "running") << dump(game);
}

}  // namespace
}  // namespace lumetto

namespace lumetto {
namespace {

// The payload without the values that only animate (a blink, the buddy's squash): a paused game keeps them
// moving, so they may differ after a restart without the game having changed.
nlohmann::json withoutAnimation(nlohmann::json value) {
    if (value.is_object()) {
        for (const char* key : {"blink", "buddySquash", "buddySquint", "buddyHop", "squash"}) value.erase(key);
        for (auto& [key, item] : value.items()) item = withoutAnimation(item);
    } else if (value.is_array()) {
        for (auto& item : value) item = withoutAnimation(item);
    }
    return value;
}

// Each game is opened from the menu and played from the keyboard; after a SIGTERM and a second start its slot
// holds the same game: the restored game saves what it was saved as.
TEST_F(PanelEndToEndTest, EveryGameIsPlayedAndResumesExactlyAfterASigterm) {
    using K = keys::KeyCode;
    struct Case {
        const char* screen;
        const char* slot;
        // From the first tile of the Arcade tab to the game's tile.
        std::vector<K> menuKeys;
        std::vector<K> playKeys;
        // The state the played game's slot holds after the SIGTERM; empty when the game has no pause.
        const char* savedState;
    };
    const std::vector<Case> table{
        {"runner", "runner", {}, {keys::space}, "paused"},
        {"snake", "snake", {keys::right}, {keys::space}, "paused"},
        {"pong", "pong", {keys::right, keys::right}, {keys::space}, "paused"},
        {"breakout", "breakout", {keys::down}, {keys::space}, "paused"},
        {"blocks", "fallingBlocks", {keys::down, keys::right}, {keys::space}, "paused"},
        {"shooter", "shooter", {keys::down, keys::right, keys::right}, {keys::space}, "paused"},
        {"twenty48", "twenty48", {keys::tab}, {keys::left, keys::up}, ""},
        {"solitaire", "solitaire", {keys::tab, keys::right}, {keys::space, keys::right}, ""},
        {"wordScramble", "wordScramble", {keys::tab, keys::right, keys::right}, {keys::space}, ""},
        {"miner", "miner", {keys::tab, keys::tab}, {keys::down}, ""},
        {"farm", "farm", {keys::tab, keys::tab, keys::right}, {keys::right}, ""},
    };
    const auto folder = home_.path() / "data" / "Lumetto" / "SavedGames";
    for (const Case& c : table) {
        SCOPED_TRACE(c.screen);
        // Every round starts on the Arcade tab.
        std::ofstream(home_.path() / "config" / "lumetto" / "defaults.json", std::ios::trunc)
            << R"({"hasCompletedOnboarding": true})";
        ASSERT_TRUE(startProgram()) << failure_;
        ASSERT_TRUE(openPanel(menuBox()));
        for (auto key : c.menuKeys) tap(key);
        tap(keys::returnKey);
        ASSERT_EQ(dump(waitForNavigation(c.screen, 5s)), std::string("\"") + c.screen + "\"");
        for (auto key : c.playKeys) tap(key);
        std::this_thread::sleep_for(500ms);
        program_->signal(SIGTERM);
        ASSERT_EQ(program_->waitForExit(10), 0);
        const auto slot = folder / (std::string(c.slot) + ".json");
        const auto saved = slotPayload(slot);
        ASSERT_TRUE(saved) << "no readable slot for " << c.slot;
        if (*c.savedState) {
            EXPECT_EQ(stringField(saved, "state"), c.savedState) << dump(saved);
        }

        ASSERT_TRUE(startProgram()) << failure_;
        std::this_thread::sleep_for(300ms);
        program_->signal(SIGTERM);
        ASSERT_EQ(program_->waitForExit(10), 0);
        program_.reset();
        // The idle games earn while closed: their slot moves on by design.
        if (std::string(c.screen) == "miner" || std::string(c.screen) == "farm") continue;
        const auto resumed = slotPayload(slot);
        ASSERT_TRUE(resumed);
        EXPECT_EQ(withoutAnimation(*resumed), withoutAnimation(*saved)) << "the restored game saved another game";
    }
}


// A first run: the shortcut the onboarding names opens the panel from the start, and again after it was closed
// in Quiet Mode, where, without a tray, nothing else of the program is left on screen.
TEST_F(PanelEndToEndTest, DuringOnboardingTheShortcutOpensThePanelAgainEvenInQuietMode) {
    std::ofstream(home_.path() / "config" / "lumetto" / "defaults.json", std::ios::trunc) << "{}";
    ASSERT_TRUE(startProgram()) << failure_;
    ASSERT_TRUE(waitForRest()) << "the first run opens on onboarding; the panel is " << describe(panelBox());
    const Box onboarding = panelBox();
    ASSERT_GT(onboarding.height, closedHeight);

    // The strip's menu and the tray's are the same menu; this one is reachable from the test.
    auto item = watcher_->waitForItem(5);
    ASSERT_TRUE(item);
    auto quiet = FakeStatusNotifierWatcher::entryLabelled(watcher_->menu(*item), "Quiet Mode");
    ASSERT_TRUE(quiet);
    watcher_->click(*item, quiet->id);
    ASSERT_TRUE(waitUntil([&] { return panelHasFocus(); }, 3s));
    tap(keys::escape);
    ASSERT_TRUE(waitUntil([&] { return observer_.shownWindowsOf(program_->pid(), "Lumetto").empty(); }, 5s))
        << "in Quiet Mode the closed panel leaves the screen";

    doubleTapOption();
    EXPECT_TRUE(waitUntil([&] { return observer_.shownWindowsOf(program_->pid(), "Lumetto").size() == 1; }, 3s))
        << "the double tap did not bring the panel back";
    EXPECT_TRUE(waitForBox(onboarding)) << "the panel is " << describe(panelBox()) << ", not back on onboarding";
    EXPECT_TRUE(waitUntil([&] { return panelHasFocus(); }, 3s)) << "the reopened panel has no keyboard";
}

// The way in where the shortcut cannot reach the program (a Wayland session): the desktop runs `lumetto`, and
// the running copy's panel opens at once, holding the keyboard.
TEST_F(PanelEndToEndTest, ASecondStartOpensThePanelAtOnceWithTheKeyboard) {
    ASSERT_TRUE(startProgram()) << failure_;
    ASSERT_TRUE(waitForBox(closedBox())) << "the closed panel is " << describe(panelBox());
    ChildProcess second(std::string(LUMETTO_BINARY_DIR) + "/lumetto", {}, environment());
    EXPECT_TRUE(waitForBox(menuBox())) << "after a second start the panel is " << describe(panelBox());
    EXPECT_TRUE(waitUntil([&] { return panelHasFocus(); }, 3s))
        << "the panel has no keyboard focus (focus is 0x" << std::hex << observer_.focus() << ")";
    tap(keys::escape);
    EXPECT_TRUE(waitForBox(closedBox())) << "Escape typed into the panel left it " << describe(panelBox());
    EXPECT_EQ(second.waitForExit(10), 0);
}

}  // namespace
}  // namespace lumetto
