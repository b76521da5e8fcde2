#pragma once

// A thread with a stack of a given size that runs one piece of work at a
// time for its caller, who waits for it. The fuzzers run calls of program
// code on the smallest stack the library supports: there, re-entry without
// end stops at the stack guard after a hundred levels or so instead of a
// thousand, and any path that recurses without the guard overflows at
// once.
//
//   static SmallStackThread worker(512 << 10);
//   worker.run([&] { rt.call(name, args); });  // an exception it throws comes out here

#include <pthread.h>

#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <mutex>
#include <utility>

namespace tildefmt::fuzz {

class SmallStackThread {
 public:
  explicit SmallStackThread(std::size_t stack_bytes) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0 || pthread_attr_setstacksize(&attr, stack_bytes) != 0 ||
        pthread_create(&thread_, &attr, &SmallStackThread::main, this) != 0) {
      std::fprintf(stderr, "tildefmt fuzz: cannot start a thread with a %zu-byte stack\n", stack_bytes);
      std::abort();
    }
    pthread_attr_destroy(&attr);
  }

  ~SmallStackThread() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    pthread_join(thread_, nullptr);
  }

  SmallStackThread(const SmallStackThread&) = delete;
  SmallStackThread& operator=(const SmallStackThread&) = delete;

  // Runs `work` on the thread and returns when it is done, rethrowing what
  // it threw (a test's failure handler reports a finding by throwing).
  void run(const std::function<void()>& work) {
    std::unique_lock<std::mutex> lock(mutex_);
    work_ = &work;
    failure_ = nullptr;
    wake_.notify_all();
    wake_.wait(lock, [this] { return work_ == nullptr; });
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
  }

 private:
  static void* main(void* self) {
    auto& t = *static_cast<SmallStackThread*>(self);
    std::unique_lock<std::mutex> lock(t.mutex_);
    while (true) {
      t.wake_.wait(lock, [&t] { return t.stop_ || t.work_ != nullptr; });
      if (t.work_ == nullptr) return nullptr;
      lock.unlock();
      std::exception_ptr failure;
      try {
        (*t.work_)();
      } catch (...) {
        failure = std::current_exception();
      }
      lock.lock();
      t.failure_ = failure;
      t.work_ = nullptr;
      t.wake_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  const std::function<void()>* work_ = nullptr;  // the work asked for, until it is done
  std::exception_ptr failure_;
  bool stop_ = false;
  pthread_t thread_{};
};

}  // namespace tildefmt::fuzz
