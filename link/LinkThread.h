#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "link/ExchangeGate.h"
#include "platform/Document.h"
#include "platform/Jobs.h"
#include "platform/Services.h"

namespace mx {

// The thread that owns the device library and every handle: it runs every job of the windows
// (their handlers, so every exchange), one at a time in the order they came, while the window's
// thread goes on taking input and repainting. What must happen on the window's thread (a box, a
// dialog) is asked of it with `awaitWindow`, and this thread waits for the answer.
class LinkThread final : public JobQueue, public ExchangeGate {
  public:
    explicit LinkThread(WindowThread& window);
    // Stops the thread: see stop().
    ~LinkThread() override;
    LinkThread(const LinkThread&) = delete;
    LinkThread& operator=(const LinkThread&) = delete;

    void post(const void* owner, JobKind kind, std::function<void()> job) override;
    bool beforeExchange() override;

    bool isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

    // Runs `work` on the window's thread and returns once it is done. Meanwhile this thread runs
    // the jobs of the windows none of whose jobs waits (the dialog `work` shows). Called on any
    // other thread, it runs `work` at once. Once the thread stops, `work` is not run any more.
    void awaitWindow(const std::function<void()>& work);

    // A tick may always be stopped.
    void requestStop() override;
    void setStoppable(bool stoppable) override;

    // True when nothing runs and nothing waits to run.
    bool idle() const;
    // Waits until it is idle (the window's tests).
    void waitIdle();
    // Lets the job running finish, drops the ones queued, and ends the thread. A job that then
    // asks for the window's thread gets no answer (a box counts as cancelled).
    void stop();
    bool stopping() const;

  private:
    struct Job {
        const void* owner = nullptr;
        JobKind kind = JobKind::User;
        std::function<void()> work;
    };
    struct Running {
        const void* owner;
        JobKind kind;
    };

    void loop();
    // The next job that may run now, urgent ones first; false when there is none.
    bool take(Job& job, bool nested);
    void execute(Job& job, std::unique_lock<std::mutex>& lock);
    bool ownerWaiting(const void* owner) const;
    // An operation or an urgent job waits.
    bool userJobQueued() const;
    // Anything but what the user typed runs or waits (a tick counts).
    bool operationRunsOrWaits() const;
    bool tickQueued(const void* owner) const;
    bool mayStop() const;

    WindowThread& window_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> queue_;
    std::vector<Running> running_;  // the job running and those it waits in
    bool stopping_ = false;
    bool inUrgent_ = false;
    int stoppable_ = 0;
    uint64_t serial_ = 0;  // of the outermost job running (or last run)
    std::atomic<uint64_t> cancelled_{0};
    std::thread thread_;
};

// The boxes and file choosers of the program, asked of the window's thread when a job of the
// link thread shows them.
class DialogsOnWindowThread final : public Dialogs {
  public:
    DialogsOnWindowThread(Dialogs& dialogs, LinkThread& link) : dialogs_(dialogs), link_(link) {}

    BoxAnswer showMessage(const std::string& text, const std::string& title, BoxButtons buttons,
                          BoxIcon icon) override;
    std::string chooseOpenFile(const std::string& title, const std::string& filter,
                               const std::string& folder) override;
    std::string chooseSaveFile(const std::string& title, const std::string& filter,
                               const std::string& folder) override;
    std::string chooseFolder(const std::string& title, const std::string& start) override;

  private:
    Dialogs& dialogs_;
    LinkThread& link_;
};

// The documents of a job of the link thread, written on the window's thread, where the toolkit
// that draws them lives.
class DocumentsOnWindowThread final : public DocumentWriter {
  public:
    DocumentsOnWindowThread(DocumentWriter& writer, LinkThread& link)
        : writer_(writer), link_(link) {}

    std::string writePdf(const Document& document, const std::string& path) override;
    // Only loads the writer: this needs no window.
    std::string unavailable() override { return writer_.unavailable(); }

  private:
    DocumentWriter& writer_;
    LinkThread& link_;
};

}  // namespace mx
