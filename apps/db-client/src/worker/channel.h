#pragma once
// An unbounded first-in-first-out queue between two threads. Closing it wakes a blocked
// receiver; items already queued can still be taken after the close.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

namespace dbc {

template <class T>
class Channel {
public:
    // False when the channel is closed: the receiving side is gone.
    bool send(T item) {
        {
            std::lock_guard lock(mutex_);
            if (closed_) return false;
            items_.push_back(std::move(item));
        }
        ready_.notify_one();
        return true;
    }

    std::optional<T> try_receive() {
        std::lock_guard lock(mutex_);
        return take_front();
    }

    // Blocks until an item arrives; nothing once the channel is closed and empty.
    std::optional<T> receive() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return closed_ || !items_.empty(); });
        return take_front();
    }

    void close() {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
        }
        ready_.notify_all();
    }

private:
    std::optional<T> take_front() {
        if (items_.empty()) return std::nullopt;
        T item = std::move(items_.front());
        items_.pop_front();
        return item;
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<T> items_;
    bool closed_ = false;
};

}  // namespace dbc
