#include "platform/host/GLibMainQueue.h"

#include <glib.h>

#include <cmath>
#include <limits>
#include <map>
#include <mutex>

#include "platform/base/Guarded.h"

namespace lumetto {

struct GLibMainQueue::State {
    std::mutex mutex;
    TaskId nextId = 1;
    // Sources attached and not yet dispatched or cancelled; each entry holds a reference.
    std::map<TaskId, GSource*> sources;
};

namespace {

struct Pending {
    std::weak_ptr<GLibMainQueue::State> state;
    MainQueue::TaskId id;
    MainQueue::Task task;
};

gboolean runPending(gpointer data) {
    auto* pending = static_cast<Pending*>(data);
    if (auto state = pending->state.lock()) {
        GSource* source = nullptr;
        {
            std::lock_guard lock(state->mutex);
            auto found = state->sources.find(pending->id);
            if (found == state->sources.end()) return G_SOURCE_REMOVE;  // cancelled while waiting to run
            source = found->second;
            state->sources.erase(found);
        }
        g_source_unref(source);
    } else {
        return G_SOURCE_REMOVE;
    }
    // Moved out first: the task may post or cancel other tasks, and the source frees `pending` after return.
    MainQueue::Task task = std::move(pending->task);
    guarded("main queue task", task);
    return G_SOURCE_REMOVE;
}

void freePending(gpointer data) { delete static_cast<Pending*>(data); }

}  // namespace

GLibMainQueue::GLibMainQueue() : state_(std::make_shared<State>()) {}

GLibMainQueue::~GLibMainQueue() {
    std::map<TaskId, GSource*> left;
    {
        std::lock_guard lock(state_->mutex);
        left.swap(state_->sources);
    }
    for (auto& [id, source] : left) {
        g_source_destroy(source);
        g_source_unref(source);
    }
}

MainQueue::TaskId GLibMainQueue::post(Task task) { return postAfter(0, std::move(task)); }

MainQueue::TaskId GLibMainQueue::postAfter(double seconds, Task task) {
    GSource* source;
    if (seconds > 0) {
        // Rounded up so a task never runs before its delay; capped where GLib's millisecond count ends, which
        // is also where an endless delay waits.
        double ms = std::ceil(seconds * 1000.0);
        source = g_timeout_source_new(
            static_cast<guint>(std::min(ms, static_cast<double>(std::numeric_limits<guint>::max()))));
    } else {
        // Ahead of redraws and frame ticks: a posted task runs before the next frame shows its effect.
        source = g_idle_source_new();
        g_source_set_priority(source, G_PRIORITY_DEFAULT);
    }
    std::lock_guard lock(state_->mutex);
    TaskId id = state_->nextId++;
    g_source_set_callback(source, runPending, new Pending{state_, id, std::move(task)}, freePending);
    state_->sources.emplace(id, source);  // keeps the reference g_*_source_new gave
    g_source_attach(source, g_main_context_default());
    return id;
}

void GLibMainQueue::cancel(TaskId id) {
    GSource* source = nullptr;
    {
        std::lock_guard lock(state_->mutex);
        auto found = state_->sources.find(id);
        if (found == state_->sources.end()) return;
        source = found->second;
        state_->sources.erase(found);
    }
    g_source_destroy(source);
    g_source_unref(source);
}

std::size_t GLibMainQueue::pendingCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->sources.size();
}

}  // namespace lumetto
