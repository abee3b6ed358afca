#pragma once
// The command layer's worker threads. No thread runs before the first task;
// a task that finds every worker busy starts one more, so a task that blocks
// (the folder picker waits for the main thread) never keeps the others
// waiting; workers beyond the first `base` end after `idle_limit` without
// work. The destructor lets queued tasks run, then joins every worker.
// Thread-safe.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace quen::commands {

class WorkerPool {
 public:
  explicit WorkerPool(std::size_t base = 2, std::chrono::milliseconds idle_limit = std::chrono::seconds(30));
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues the task; it runs on a worker thread, never on the caller's.
  // Never waits for the task. A task must not throw.
  void submit(std::function<void()> task);

  // The number of worker threads alive now.
  std::size_t workers() const;

 private:
  struct Worker {
    std::thread thread;
    bool done = false;
  };
  void run(std::list<Worker>::iterator self);
  void reap_locked();

  const std::size_t base_;
  const std::chrono::milliseconds idle_limit_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  std::list<Worker> workers_;
  std::list<std::thread> finished_;
  std::size_t alive_ = 0;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace quen::commands
