#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <utility>

namespace mx::test {

// Openings of one file of a folder, from the moment of construction.
class OpeningCounter {
  public:
    OpeningCounter(const std::string& folder, std::string name) : name_(std::move(name)) {
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        // Closings are watched too: identical events in a row are merged into one.
        if (fd_ < 0 || inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_CLOSE) < 0) {
            throw std::runtime_error("cannot watch " + folder);
        }
    }
    ~OpeningCounter() { close(fd_); }
    OpeningCounter(const OpeningCounter&) = delete;
    OpeningCounter& operator=(const OpeningCounter&) = delete;

    int count() {
        alignas(inotify_event) char buffer[65536];
        for (ssize_t length; (length = read(fd_, buffer, sizeof buffer)) > 0;) {
            for (char* at = buffer; at < buffer + length;) {
                const auto* event = reinterpret_cast<inotify_event*>(at);
                if ((event->mask & IN_OPEN) && event->len > 0 && name_ == event->name) {
                    ++count_;
                }
                at += sizeof(inotify_event) + event->len;
            }
        }
        return count_;
    }

  private:
    std::string name_;
    int fd_ = -1;
    int count_ = 0;
};

}  // namespace mx::test
