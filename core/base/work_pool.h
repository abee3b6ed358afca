#pragma once
// WorkPool: the one process-wide pool of workers on which a single call may
// share out work that splits cleanly (the chunks of an age payload, hashing
// beside writing, the records of an opening).
//
// A call hands the pool `count` tasks with run() and gets control back only
// when every one of them has finished: nothing is detached and no work is
// still running after run() returns. The calling thread takes tasks of its
// own call too, so a call always makes progress, even when every worker is
// busy with another call or when run() is called from inside a task.
//
// The worker count includes the calling thread. With one worker the pool has
// no threads at all and run() does every task in index order on the caller:
// fully serial, the setting the tests use to compare both paths. The
// process-wide default is min(hardware threads, 8). Idle workers wait on a
// condition variable and run nothing.
//
// Thread-safe: any number of threads may call run() at once. Results must be
// written by index into memory the caller owns (results in index order give
// byte-identical output at every worker count); secrets stay in the caller's
// base::SecureBytes, which the tasks only borrow. A task should not throw;
// if one does, the call still waits for all its tasks, then rethrows the
// first exception.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quen::base {

class WorkPool {
 public:
  // A pool of `workers` workers (at least 1; the caller counts as one).
  explicit WorkPool(std::size_t workers);
  // Stops and joins its threads. No run() may still be in progress.
  ~WorkPool();
  WorkPool(const WorkPool&) = delete;
  WorkPool& operator=(const WorkPool&) = delete;

  std::size_t workers() const { return workers_; }

  // Runs task(i) for every i in [0, count) and returns when all are done.
  void run(std::size_t count, const std::function<void(std::size_t)>& task);

  // The process-wide pool (made on first use).
  static WorkPool& shared();
  // Replaces the process-wide pool with one of `workers` workers (0: the
  // default). For tests and benchmarks; no run() on the shared pool may be in
  // progress, and references from shared() taken before are no longer valid.
  static void set_shared_workers(std::size_t workers);
  // min(hardware threads, 8), at least 1.
  static std::size_t default_workers();

 private:
  struct Job;
  void work();
  // Takes the next index of `job` (which has one left); mutex_ is held.
  std::size_t claim(Job& job);
  // Runs one task of `job` with mutex_ released and counts it done.
  void run_one(Job& job, std::size_t index, std::unique_lock<std::mutex>& lock);

  const std::size_t workers_;
  std::mutex mutex_;
  std::condition_variable wake_;  // workers: a job was posted, or stop
  std::condition_variable done_;  // callers: a job's last task finished
  std::deque<Job*> jobs_;         // jobs with indices still to claim
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// Sets the shared pool to `workers` workers for a scope and restores the
// default after it (tests: one worker for the serial path).
class ScopedSharedWorkers {
 public:
  explicit ScopedSharedWorkers(std::size_t workers) { WorkPool::set_shared_workers(workers); }
  ~ScopedSharedWorkers() { WorkPool::set_shared_workers(0); }
  ScopedSharedWorkers(const ScopedSharedWorkers&) = delete;
  ScopedSharedWorkers& operator=(const ScopedSharedWorkers&) = delete;
};

}  // namespace quen::base
