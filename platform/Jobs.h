#pragma once

#include <functional>

namespace mx {

// How a job posted by a window waits for the others.
enum class JobKind {
    User,       // what the user typed or where he moved: runs after every job posted before it
    Operation,  // what the user clicked or chose: as User, and a tick that runs gives way to it
    Urgent,     // runs at the next exchange of whatever runs (Stop Motor), else next
    Tick,       // a timer's tick: dropped while anything but typing runs or waits
};

// Where the handlers of the windows run. In the program that is the link thread; a window model
// without one runs its handlers at once on the caller's thread.
class JobQueue {
  public:
    virtual ~JobQueue() = default;
    // `owner` is the window the job belongs to: while one of its jobs waits for the window's
    // thread (a box it shows), only the jobs of other windows (the dialog that box opens) run.
    virtual void post(const void* owner, JobKind kind, std::function<void()> job) = 0;
};

// The thread that shows the windows and takes the user's input.
class WindowThread {
  public:
    virtual ~WindowThread() = default;
    virtual bool isCurrent() const = 0;
    // Runs `work` on that thread soon; never waits for it.
    virtual void post(std::function<void()> work) = 0;
};

}  // namespace mx
