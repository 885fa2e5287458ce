// The program's connection to the desktop: toolkit start, the main loop, termination signals, the icon.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>

namespace lumetto {

class Application {
public:
    // Starts the toolkit on the X display. OpenGL is switched off first: the program draws with cairo only,
    // and the GL probe alone costs tens of megabytes. Throws std::runtime_error when no display opens.
    Application(int& argc, char**& argv);
    // Writes what the toolkit reads from the environment (OpenGL off). The constructor does it too; a start
    // that runs threads before the toolkit calls it before them, since other threads may read the environment
    // while a new variable moves it.
    static void prepareEnvironment();
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Runs the main loop until quit(); returns at once when quit() came first.
    void run();
    // Ends run() after the current event; safe to call more than once and before run().
    void quit();
    bool isQuitting() const;

    // SIGTERM and SIGINT (logout, Ctrl+C) call this on the main loop instead of killing the program;
    // while it is empty they quit the loop.
    std::function<void()> onTerminationSignal;

    // The icon of every window of the program. False when the file does not load.
    static bool setIcon(const std::filesystem::path& file);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace lumetto
