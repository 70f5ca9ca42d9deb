// The link thread: the order its jobs run in, what acts between two exchanges, what it asks of
// the window's thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/LinkThread.h"

using namespace mx;
using namespace std::chrono_literals;

namespace {

// A window's thread of its own: it runs what is posted, in order.
class TestWindowThread : public WindowThread {
  public:
    TestWindowThread() : thread_([this] { loop(); }) {}
    ~TestWindowThread() override {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    bool isCurrent() const override { return std::this_thread::get_id() == thread_.get_id(); }
    void post(std::function<void()> work) override {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(work));
        }
        wake_.notify_all();
    }

  private:
    void loop() {
        std::unique_lock lock(mutex_);
        while (true) {
            wake_.wait(lock, [this] { return done_ || !queue_.empty(); });
            if (done_) {
                return;
            }
            auto work = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            work();
            lock.lock();
        }
    }
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool done_ = false;
    std::thread thread_;
};

// What the jobs did, in order, from any thread.
struct Log {
    std::mutex mutex;
    std::vector<std::string> lines;
    void add(const std::string& line) {
        std::lock_guard lock(mutex);
        lines.push_back(line);
    }
    std::vector<std::string> all() {
        std::lock_guard lock(mutex);
        return lines;
    }
};

// A latch the test opens when it has posted what must wait.
struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    void release() {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        opened.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex);
        opened.wait(lock, [this] { return open; });
    }
};

struct LinkThreadTest : ::testing::Test {
    TestWindowThread window;
    LinkThread link{window};
    Log log;
    const int mainWindow = 0;  // the owners of the jobs: two windows
    const int dialogWindow = 0;
};

}  // namespace

TEST_F(LinkThreadTest, JobsRunOneAtATimeInTheirOrderOnTheLinkThread) {
    std::atomic<bool> onLink{true};
    for (int k = 0; k < 5; ++k) {
        link.post(&mainWindow, k % 2 ? JobKind::User : JobKind::Operation, [&, k] {
            onLink = onLink && link.isCurrent();
            std::this_thread::sleep_for(1ms);
            log.add(std::to_string(k));
        });
    }
    link.waitIdle();
    EXPECT_TRUE(onLink);
    EXPECT_FALSE(link.isCurrent());
    EXPECT_EQ(log.all(), (std::vector<std::string>{"0", "1", "2", "3", "4"}));
    EXPECT_TRUE(link.idle());
}

TEST_F(LinkThreadTest, ATickIsDroppedWhileAnOperationOrAnotherTickRunsOrWaitsNotForTyping) {
    Gate gate;
    link.post(&mainWindow, JobKind::Operation, [&] {
        gate.wait();
        log.add("operation");
    });
    link.post(&mainWindow, JobKind::Tick, [&] { log.add("tick while an operation runs"); });
    link.post(&mainWindow, JobKind::User, [&] { log.add("typed"); });
    link.post(&mainWindow, JobKind::Tick, [&] { log.add("tick while it waits"); });
    gate.release();
    link.waitIdle();

    gate.open = false;
    link.post(&mainWindow, JobKind::User, [&] {
        gate.wait();
        log.add("typed again");
    });
    link.post(&mainWindow, JobKind::Tick, [&] { log.add("tick after typing"); });
    link.post(&mainWindow, JobKind::Tick, [&] { log.add("a second tick waiting"); });
    gate.release();
    link.waitIdle();
    EXPECT_EQ(log.all(),
              (std::vector<std::string>{"operation", "typed", "typed again", "tick after typing"}));
}

TEST_F(LinkThreadTest, ATickGivesWayToAnOperationAtItsNextExchangeButNotToTyping) {
    Gate started;
    Gate posted;
    const auto tick = [&](const std::string& name) {
        return [&, name] {
            started.release();
            posted.wait();
            for (int exchange = 0; exchange < 3; ++exchange) {
                if (!link.beforeExchange()) {
                    log.add(name + " gave way after " + std::to_string(exchange));
                    return;
                }
            }
            log.add(name + " whole");
        };
    };
    link.post(&mainWindow, JobKind::Tick, tick("tick"));
    started.wait();
    link.post(&mainWindow, JobKind::User, [&] { log.add("typed"); });
    posted.release();
    link.waitIdle();

    started.open = posted.open = false;
    link.post(&mainWindow, JobKind::Tick, tick("tick"));
    started.wait();
    link.post(&mainWindow, JobKind::Operation, [&] { log.add("clicked"); });
    posted.release();
    link.waitIdle();
    EXPECT_EQ(log.all(), (std::vector<std::string>{"tick whole", "typed", "tick gave way after 0",
                                                   "clicked"}));
}

TEST_F(LinkThreadTest, AnUrgentJobRunsAtTheNextExchangeOfWhatRunsBeforeTheJobsQueued) {
    Gate sent;
    Gate posted;
    link.post(&mainWindow, JobKind::Operation, [&] {
        ASSERT_TRUE(link.beforeExchange());
        log.add("exchange 1");
        sent.release();
        posted.wait();
        ASSERT_TRUE(link.beforeExchange());
        log.add("exchange 2");
    });
    sent.wait();
    link.post(&mainWindow, JobKind::Operation, [&] { log.add("queued"); });
    link.post(&mainWindow, JobKind::Urgent, [&] {
        // Its own exchange goes out at once.
        EXPECT_TRUE(link.beforeExchange());
        log.add("stop motor");
    });
    posted.release();
    link.waitIdle();
    EXPECT_EQ(log.all(),
              (std::vector<std::string>{"exchange 1", "stop motor", "exchange 2", "queued"}));
}

TEST_F(LinkThreadTest, AStopAskedForEndsAStoppableJobAtItsNextExchangeAndNothingElse) {
    Gate running;
    Gate asked;
    const auto job = [&](bool stoppable, const std::string& name) {
        return [&, stoppable, name] {
            if (stoppable) {
                link.setStoppable(true);
            }
            running.release();
            asked.wait();
            int exchanges = 0;
            while (exchanges < 3 && link.beforeExchange()) {
                ++exchanges;
            }
            if (stoppable) {
                link.setStoppable(false);
            }
            log.add(name + " " + std::to_string(exchanges));
        };
    };
    // A write that may not be stopped goes on; the read that follows it in the same job would
    // stop, but the next job is not concerned.
    link.post(&mainWindow, JobKind::Operation, job(false, "write"));
    running.wait();
    link.requestStop();
    asked.release();
    link.waitIdle();
    link.post(&mainWindow, JobKind::Operation, job(true, "next read"));
    link.waitIdle();

    running.open = asked.open = false;
    link.post(&mainWindow, JobKind::Operation, job(true, "read"));
    running.wait();
    link.requestStop();
    asked.release();
    link.waitIdle();
    EXPECT_EQ(log.all(), (std::vector<std::string>{"write 3", "next read 3", "read 0"}));
}

TEST_F(LinkThreadTest, WaitingForTheWindowRunsTheJobsOfOtherWindowsOnly) {
    std::atomic<bool> onWindow{false};
    link.post(&mainWindow, JobKind::Operation, [&] {
        log.add("shows a dialog");
        link.awaitWindow([&] {
            onWindow = window.isCurrent();
            // The dialog's own job runs while the main window's job waits; the main window's next
            // job waits for it.
            link.post(&mainWindow, JobKind::Operation, [&] { log.add("main, next"); });
            link.post(&dialogWindow, JobKind::Operation, [&] { log.add("dialog's job"); });
            while (log.all().size() < 2) {
                std::this_thread::sleep_for(1ms);
            }
        });
        log.add("dialog closed");
    });
    link.waitIdle();
    EXPECT_TRUE(onWindow);
    EXPECT_EQ(log.all(), (std::vector<std::string>{"shows a dialog", "dialog's job",
                                                   "dialog closed", "main, next"}));
}

TEST_F(LinkThreadTest, BoxesAskedFromTheLinkThreadAreShownOnTheWindowsThread) {
    struct Answering : Dialogs {
        WindowThread* window = nullptr;
        std::atomic<bool> onWindow{false};
        BoxAnswer showMessage(const std::string&, const std::string&, BoxButtons,
                              BoxIcon) override {
            onWindow = window->isCurrent();
            return BoxAnswer::Yes;
        }
        std::string chooseOpenFile(const std::string&, const std::string&,
                                   const std::string&) override {
            return "open";
        }
        std::string chooseSaveFile(const std::string&, const std::string&,
                                   const std::string&) override {
            return "save";
        }
    } answering;
    answering.window = &window;
    DialogsOnWindowThread dialogs(answering, link);
    BoxAnswer answer = BoxAnswer::No;
    std::string path;
    link.post(&mainWindow, JobKind::Operation, [&] {
        answer = dialogs.showMessage("?", "", BoxButtons::YesNo, BoxIcon::Question);
        path = dialogs.chooseSaveFile("", "", "");
    });
    link.waitIdle();
    EXPECT_TRUE(answering.onWindow);
    EXPECT_EQ(answer, BoxAnswer::Yes);
    EXPECT_EQ(path, "save");
}

TEST_F(LinkThreadTest, StoppingAbandonsWhatAJobStillWaitsForFromTheWindow) {
    std::atomic<bool> waiting{false};
    std::atomic<bool> ran{false};
    Gate windowBusy;
    // The window's thread is busy elsewhere (its loop has ended, say): nothing posted to it runs.
    window.post([&] { windowBusy.wait(); });
    link.post(&mainWindow, JobKind::Operation, [&] {
        waiting = true;
        link.awaitWindow([&] { ran = true; });
        log.add("went on");
    });
    while (!waiting) {
        std::this_thread::sleep_for(1ms);
    }
    link.stop();
    windowBusy.release();
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(ran);
    EXPECT_EQ(log.all(), std::vector<std::string>{"went on"});
    link.post(&mainWindow, JobKind::Operation, [&] { log.add("after the stop"); });
    EXPECT_EQ(log.all().size(), 1u);
}
