// The page server's hand-over to the host: the server's threads never enter the host; they hand each
// request's work to the host's UI thread (HostQueue) and wait for it. Changes tells the pages' event streams
// that the host's state changed.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <shared_mutex>

namespace hst::page {

// Set by SIGINT and SIGTERM, and when the server ends: every wait of the server and of its threads ends.
std::atomic<bool>& serverStopping();

// The host's UI thread: jobs handed over by the server's threads, run one at a time by run().
class HostQueue {
 public:
  // Runs `job` on the host thread and returns its result; false when the host is stopping.
  bool call(const std::function<void()>& job) {
    auto task = std::make_shared<std::packaged_task<void()>>(job);
    std::future<void> done = task->get_future();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_) return false;
      jobs_.push_back([task] { (*task)(); });
    }
    ready_.notify_one();
    done.wait();
    return true;
  }
  // Runs jobs until `done` says so or the host stops (SIGINT, SIGTERM). Also on the host thread inside a job:
  // a message box waiting for the person runs the page's requests meanwhile.
  void runUntil(const std::function<bool()>& done) {
    while (!done() && !serverStopping().load()) {
      std::function<void()> job;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait_for(lock, std::chrono::milliseconds(200), [&] { return !jobs_.empty(); });
        if (jobs_.empty()) continue;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      std::unique_lock<std::shared_timed_mutex> hold(host_);
      job();
    }
  }
  // Runs jobs until `quit` says so or the host stops, then refuses every job still to come.
  void run(const std::function<bool()>& quit) {
    runUntil(quit);
    std::deque<std::function<void()>> left;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
      left.swap(jobs_);
    }
    std::unique_lock<std::shared_timed_mutex> hold(host_);
    for (auto& job : left) job();  // their callers are waiting; the console still stands
  }
  // Runs `job` on the calling thread while the host thread runs no job: for what only reads the host (the
  // tiles of one state, drawn side by side). Several may run at once.
  void read(const std::function<void()>& job) {
    std::shared_lock<std::shared_timed_mutex> hold(host_);
    job();
  }
  // Inside a job: lets readers in while `wait` runs the jobs that come meanwhile (a question waiting for the
  // person, with the job that asked it under way).
  void yieldDuring(const std::function<void()>& wait) {
    host_.unlock();
    wait();
    host_.lock();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::shared_timed_mutex host_;  // held by the host thread while it runs a job, shared by readers
};

// Tells the pages' event streams that the host's state changed.
class Changes {
 public:
  void bump() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++generation_;
    }
    changed_.notify_all();
  }
  uint64_t generation() {
    std::lock_guard<std::mutex> lock(mutex_);
    return generation_;
  }
  // Waits until the generation differs from `seen` or the time is up; returns the generation.
  uint64_t wait(uint64_t seen, std::chrono::milliseconds most) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, most, [&] { return generation_ != seen || serverStopping().load(); });
    return generation_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  uint64_t generation_ = 1;
};

}  // namespace hst::page
