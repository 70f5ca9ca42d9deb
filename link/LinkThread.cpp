#include "link/LinkThread.h"

#include <algorithm>
#include <memory>

#include "platform/ThreadTiming.h"

namespace mx {

namespace {

// What a job asked of the window's thread: run once, or not at all once the thread stops.
struct WindowCall {
    std::mutex mutex;
    std::condition_variable done;
    bool started = false;
    bool finished = false;
    bool abandoned = false;
};

}  // namespace

LinkThread::LinkThread(WindowThread& window) : window_(window), thread_([this] { loop(); }) {}

LinkThread::~LinkThread() {
    stop();
}

void LinkThread::post(const void* owner, JobKind kind, std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) {
            return;
        }
        // A tick reads what the window shows live: one that comes while an operation runs or
        // waits would only delay it, and one that comes while another waits reads the same.
        // What the user types runs first and the tick after it.
        if (kind == JobKind::Tick && (operationRunsOrWaits() || tickQueued(owner))) {
            return;
        }
        queue_.push_back({owner, kind, std::move(job)});
    }
    wake_.notify_all();
}

void LinkThread::loop() {
    // The waits of every exchange are made here: they should end on time.
    TightenWaitsOfThisThread();
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) {
            queue_.clear();
            return;
        }
        Job job;
        if (take(job, false)) {
            ++serial_;
            execute(job, lock);
        }
    }
}

bool LinkThread::take(Job& job, bool nested) {
    const auto first = std::find_if(queue_.begin(), queue_.end(), [&](const Job& queued) {
        return queued.kind == JobKind::Urgent && !(nested && ownerWaiting(queued.owner));
    });
    auto chosen = first;
    if (chosen == queue_.end()) {
        chosen = std::find_if(queue_.begin(), queue_.end(), [&](const Job& queued) {
            return !(nested && ownerWaiting(queued.owner));
        });
    }
    if (chosen == queue_.end()) {
        return false;
    }
    job = std::move(*chosen);
    queue_.erase(chosen);
    return true;
}

void LinkThread::execute(Job& job, std::unique_lock<std::mutex>& lock) {
    running_.push_back({job.owner, job.kind});
    lock.unlock();
    job.work();
    job.work = nullptr;  // what it holds goes before the next job starts
    lock.lock();
    running_.pop_back();
    wake_.notify_all();
}

bool LinkThread::ownerWaiting(const void* owner) const {
    return std::any_of(running_.begin(), running_.end(),
                       [owner](const Running& running) { return running.owner == owner; });
}

bool LinkThread::operationRunsOrWaits() const {
    const auto operation = [](JobKind kind) { return kind != JobKind::User; };
    return std::any_of(running_.begin(), running_.end(),
                       [&](const Running& job) { return operation(job.kind); }) ||
           std::any_of(queue_.begin(), queue_.end(),
                       [&](const Job& job) { return operation(job.kind); });
}

bool LinkThread::tickQueued(const void* owner) const {
    return std::any_of(queue_.begin(), queue_.end(), [owner](const Job& job) {
        return job.kind == JobKind::Tick && job.owner == owner;
    });
}

bool LinkThread::userJobQueued() const {
    return std::any_of(queue_.begin(), queue_.end(), [](const Job& job) {
        return job.kind == JobKind::Operation || job.kind == JobKind::Urgent;
    });
}

bool LinkThread::mayStop() const {
    return stoppable_ > 0 || (!running_.empty() && running_.back().kind == JobKind::Tick);
}

bool LinkThread::beforeExchange() {
    if (!isCurrent()) {
        return true;
    }
    std::unique_lock lock(mutex_);
    if (running_.empty() || running_.back().kind == JobKind::Urgent) {
        return !stopping_;
    }
    if (!inUrgent_) {
        inUrgent_ = true;
        Job job;
        while (std::any_of(queue_.begin(), queue_.end(),
                           [](const Job& queued) { return queued.kind == JobKind::Urgent; }) &&
               take(job, false)) {
            execute(job, lock);
        }
        inUrgent_ = false;
    }
    if (stopping_ || (cancelled_.load() == serial_ && mayStop())) {
        return false;
    }
    // A tick gives way to what the user started meanwhile.
    return !(running_.back().kind == JobKind::Tick && userJobQueued());
}

void LinkThread::setStoppable(bool stoppable) {
    std::lock_guard lock(mutex_);
    stoppable_ += stoppable ? 1 : -1;
}

void LinkThread::requestStop() {
    std::lock_guard lock(mutex_);
    if (!running_.empty()) {
        cancelled_ = serial_;
    }
}

void LinkThread::awaitWindow(const std::function<void()>& work) {
    if (!isCurrent()) {
        work();
        return;
    }
    auto call = std::make_shared<WindowCall>();
    // The work is run only while this job waits for it: once abandoned it is not run at all.
    window_.post([call, &work] {
        {
            std::lock_guard lock(call->mutex);
            if (call->abandoned) {
                return;
            }
            call->started = true;
        }
        work();
        {
            std::lock_guard lock(call->mutex);
            call->finished = true;
        }
        call->done.notify_all();
    });
    std::unique_lock lock(mutex_);
    while (true) {
        {
            std::lock_guard state(call->mutex);
            if (call->finished) {
                return;
            }
            if (stopping_ && !call->started) {
                call->abandoned = true;
                return;
            }
        }
        Job job;
        if (take(job, true)) {
            execute(job, lock);
            continue;
        }
        // The window's thread tells `call->done`, a new job `wake_`: wake up for either.
        lock.unlock();
        {
            std::unique_lock state(call->mutex);
            call->done.wait_for(state, std::chrono::milliseconds(5),
                                [&] { return call->finished; });
        }
        lock.lock();
    }
}

bool LinkThread::idle() const {
    std::lock_guard lock(mutex_);
    return running_.empty() && queue_.empty();
}

void LinkThread::waitIdle() {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return stopping_ || (running_.empty() && queue_.empty()); });
}

bool LinkThread::stopping() const {
    std::lock_guard lock(mutex_);
    return stopping_;
}

void LinkThread::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable() && !isCurrent()) {
        thread_.join();
    }
}

BoxAnswer DialogsOnWindowThread::showMessage(const std::string& text, const std::string& title,
                                             BoxButtons buttons, BoxIcon icon) {
    BoxAnswer answer = buttons == BoxButtons::YesNo ? BoxAnswer::No : BoxAnswer::Cancel;
    link_.awaitWindow([&] { answer = dialogs_.showMessage(text, title, buttons, icon); });
    return answer;
}

std::string DialogsOnWindowThread::chooseOpenFile(const std::string& title,
                                                  const std::string& filter,
                                                  const std::string& folder) {
    std::string path;
    link_.awaitWindow([&] { path = dialogs_.chooseOpenFile(title, filter, folder); });
    return path;
}

std::string DialogsOnWindowThread::chooseSaveFile(const std::string& title,
                                                  const std::string& filter,
                                                  const std::string& folder) {
    std::string path;
    link_.awaitWindow([&] { path = dialogs_.chooseSaveFile(title, filter, folder); });
    return path;
}

std::string DialogsOnWindowThread::chooseFolder(const std::string& title,
                                                const std::string& start) {
    std::string path;
    link_.awaitWindow([&] { path = dialogs_.chooseFolder(title, start); });
    return path;
}

std::string DocumentsOnWindowThread::writePdf(const Document& document, const std::string& path) {
    std::string problem = "the program is closing";
    link_.awaitWindow([&] { problem = writer_.writePdf(document, path); });
    return problem;
}

}  // namespace mx
