#include "core/base/work_pool.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>

namespace quen::base {

struct WorkPool::Job {
  const std::function<void(std::size_t)>* task = nullptr;
  std::size_t count = 0;
  std::size_t next = 0;      // the next index to claim (mutex_)
  std::size_t finished = 0;  // tasks done (mutex_)
  std::exception_ptr error;  // the first exception of a task (mutex_)
};

WorkPool::WorkPool(std::size_t workers) : workers_(std::max<std::size_t>(workers, 1)) {
  threads_.reserve(workers_ - 1);
  for (std::size_t i = 1; i < workers_; ++i) threads_.emplace_back([this] { work(); });
}

WorkPool::~WorkPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

std::size_t WorkPool::claim(Job& job) {
  std::size_t index = job.next++;
  if (job.next == job.count) std::erase(jobs_, &job);  // nothing left to hand out
  return index;
}

void WorkPool::run_one(Job& job, std::size_t index, std::unique_lock<std::mutex>& lock) {
  lock.unlock();
  std::exception_ptr error;
  try {
    (*job.task)(index);
  } catch (...) {
    error = std::current_exception();
  }
  lock.lock();
  if (error && !job.error) job.error = error;
  // The caller may return (and free the job) once the count is full, so the
  // job is not touched after this.
  if (++job.finished == job.count) done_.notify_all();
}

void WorkPool::work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    if (stopping_) return;
    Job& job = *jobs_.front();
    std::size_t index = claim(job);
    run_one(job, index, lock);
  }
}

void WorkPool::run(std::size_t count, const std::function<void(std::size_t)>& task) {
  if (count == 0) return;
  if (threads_.empty() || count == 1) {
    for (std::size_t i = 0; i < count; ++i) task(i);
    return;
  }
  Job job;
  job.task = &task;
  job.count = count;
  std::unique_lock<std::mutex> lock(mutex_);
  jobs_.push_back(&job);
  wake_.notify_all();
  while (job.next < job.count) run_one(job, claim(job), lock);
  done_.wait(lock, [&job] { return job.finished == job.count; });
  if (job.error) std::rethrow_exception(job.error);
}

std::size_t WorkPool::default_workers() {
  std::size_t hardware = std::thread::hardware_concurrency();
  return std::clamp<std::size_t>(hardware, 1, 8);
}

namespace {

std::mutex g_shared_mutex;
std::unique_ptr<WorkPool> g_shared;
std::once_flag g_exit_hook;

void drop_shared() {
  std::unique_ptr<WorkPool> old;
  {
    std::lock_guard<std::mutex> lock(g_shared_mutex);
    old = std::move(g_shared);
  }
}

// The shared pool's threads are joined at exit before libcrypto cleans up:
// its per-thread state (taken by workers that hashed or decrypted) is then
// released as each worker ends, not left behind once its key is gone.
// libcrypto registers its own clean-up when it is first initialised, so it
// is initialised first and this hook, registered after it, runs before it.
// The initialisation includes loading its configuration, which otherwise
// happens on whichever worker first hashes and leaves that worker's error
// state behind at exit.
void hook_exit() {
  std::call_once(g_exit_hook, [] {
    OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG, nullptr);
    std::atexit(drop_shared);
  });
}

}  // namespace

WorkPool& WorkPool::shared() {
  hook_exit();
  std::lock_guard<std::mutex> lock(g_shared_mutex);
  if (!g_shared) g_shared = std::make_unique<WorkPool>(default_workers());
  return *g_shared;
}

void WorkPool::set_shared_workers(std::size_t workers) {
  hook_exit();
  std::size_t n = workers == 0 ? default_workers() : workers;
  std::unique_ptr<WorkPool> old;
  {
    std::lock_guard<std::mutex> lock(g_shared_mutex);
    if (g_shared && g_shared->workers() == n) return;
    old = std::move(g_shared);
    g_shared = std::make_unique<WorkPool>(n);
  }
  // The old pool's threads are joined here, outside the lock.
}

}  // namespace quen::base
