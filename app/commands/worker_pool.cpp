/*
 * Tasks pass through one queue: submit adds them, and run takes them off and executes them with
 * the lock released. One mutex guards the queue, the worker list and the counters. A thread cannot
 * join itself, so an ending worker only marks its node done, and a later submit or the destructor
 * joins it.
 */
#include "app/commands/worker_pool.h"

namespace quen::commands {

WorkerPool::WorkerPool(std::size_t base, std::chrono::milliseconds idle_limit)
    : base_(base == 0 ? 1 : base), idle_limit_(idle_limit) {}

WorkerPool::~WorkerPool() {
  std::list<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    threads.swap(finished_);
    // The nodes stay: a running worker marks its own node when it ends.
    for (Worker& worker : workers_) threads.push_back(std::move(worker.thread));
  }
  wake_.notify_all();
  for (std::thread& t : threads) {
    if (t.joinable()) t.join();
  }
}

void WorkerPool::reap_locked() {
  for (auto it = workers_.begin(); it != workers_.end();) {
    if (it->done) {
      finished_.push_back(std::move(it->thread));
      it = workers_.erase(it);
    } else {
      ++it;
    }
  }
}

void WorkerPool::submit(std::function<void()> task) {
  std::list<std::thread> to_join;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    tasks_.push_back(std::move(task));
    reap_locked();
    to_join.swap(finished_);
    // A notified worker counts as idle until it wakes, so the queue length matters: one idle and
    // two queued gives 1 < 2, and a thread starts.
    if (idle_ < tasks_.size()) {
      workers_.emplace_back();
      auto self = std::prev(workers_.end());
      ++alive_;
      // The new thread blocks on the mutex held here, so it cannot mark its node done before this
      // assignment.
      self->thread = std::thread([this, self] { run(self); });
    }
  }
  wake_.notify_one();
  // Threads that ended by themselves are joined here, off the lock.
  for (std::thread& t : to_join) t.join();
}

std::size_t WorkerPool::workers() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return alive_;
}

void WorkerPool::run(std::list<Worker>::iterator self) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (tasks_.empty()) {
      if (stopping_) break;
      ++idle_;
      bool woke = wake_.wait_for(lock, idle_limit_, [this] { return !tasks_.empty() || stopping_; });
      --idle_;
      if (!woke && alive_ > base_) break;  // an extra worker with nothing to do ends
      continue;
    }
    std::function<void()> task = std::move(tasks_.front());
    tasks_.pop_front();
    lock.unlock();
    task();
    // Destroys the captures before locking again, since their destructors may run arbitrary code.
    task = nullptr;
    lock.lock();
  }
  --alive_;
  self->done = true;
}

}  // namespace quen::commands
