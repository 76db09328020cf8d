#include "gui/theme/workers.h"

#include <cstdio>
#include <exception>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace kaldren {

namespace {

struct Worker {
    std::thread thread;
    std::shared_ptr<bool> done = std::make_shared<bool>(false);  // guarded by the mutex
};

std::mutex workers_mutex;
std::list<Worker>& workers() {
    static std::list<Worker> list;
    return list;
}

// Joins the workers that have ended; the caller holds the mutex.
void reap_finished() {
    auto& list = workers();
    for (auto it = list.begin(); it != list.end();) {
        if (*it->done) {
            it->thread.join();
            it = list.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace

void start_worker(std::function<void()> work) {
    std::lock_guard<std::mutex> lock(workers_mutex);
    reap_finished();
    Worker& w = workers().emplace_back();
    try {
        w.thread = std::thread([work = std::move(work), done = w.done] {
            try {
                work();
            } catch (const std::exception& e) {
                std::fprintf(stderr, "[KALDREN] worker failed: %s\n", e.what());
            } catch (...) {
                std::fprintf(stderr, "[KALDREN] worker failed\n");
            }
            std::lock_guard<std::mutex> lock(workers_mutex);
            *done = true;
        });
    } catch (...) {
        workers().pop_back();  // no thread could be made: nothing to wait for
        throw;
    }
}

void wait_for_workers() {
    for (;;) {
        std::thread t;
        {
            std::lock_guard<std::mutex> lock(workers_mutex);
            auto& list = workers();
            if (list.empty()) return;
            t = std::move(list.front().thread);
            list.pop_front();
        }
        if (t.joinable()) t.join();  // without the lock: the worker takes it to say it is done
    }
}

std::size_t running_workers() {
    std::lock_guard<std::mutex> lock(workers_mutex);
    std::size_t n = 0;
    for (const Worker& w : workers()) n += *w.done ? 0 : 1;
    return n;
}

}  // namespace kaldren
