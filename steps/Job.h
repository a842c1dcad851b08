#pragma once

#include <QObject>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

// Long work written as coroutines: the work reads as a sequence of steps, and wherever it waits
// (for a process, a copy, a turn of the event loop) it returns to the event loop and goes on
// when that wait's signal comes. The compiler turns each into a state machine; no event loop
// is ever nested.

// The outermost coroutine of a piece of work: it starts at once, runs until its first wait,
// and frees itself at its end. Whoever starts it keeps what it refers to alive until then.
class Job {
 public:
  struct promise_type {
    Job get_return_object() noexcept { return {}; }
    std::suspend_never initial_suspend() noexcept { return {}; }
    std::suspend_never final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    // Its steps catch their failures; one that escapes is a fault of the program.
    void unhandled_exception() noexcept { std::terminate(); }
  };
};

// A part of a job that the job awaits: it starts when awaited, and the awaiting coroutine goes
// on with its value, or with its failure thrown, when it ends.
template <class T = void>
class [[nodiscard]] Task {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  struct FinalAwaiter {
    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(Handle done) const noexcept {
      const std::coroutine_handle<> next = done.promise().continuation;
      return next ? next : std::noop_coroutine();
    }
    void await_resume() const noexcept {}
  };

  struct PromiseBase {
    std::coroutine_handle<> continuation;
    std::exception_ptr failure;
    std::suspend_always initial_suspend() noexcept { return {}; }
    FinalAwaiter final_suspend() noexcept { return {}; }
    void unhandled_exception() noexcept { failure = std::current_exception(); }
  };

  struct ValuePromise : PromiseBase {
    std::optional<T> value;
    void return_value(T result) { value = std::move(result); }
  };
  struct VoidPromise : PromiseBase {
    void return_void() noexcept {}
  };

  struct promise_type : std::conditional_t<std::is_void_v<T>, VoidPromise, ValuePromise> {
    Task get_return_object() noexcept { return Task(Handle::from_promise(*this)); }
  };

  Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  Task& operator=(Task&&) = delete;
  ~Task() {
    if (handle_) handle_.destroy();
  }

  bool await_ready() const noexcept { return false; }
  std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) noexcept {
    handle_.promise().continuation = awaiting;
    return handle_;
  }
  T await_resume() {
    if (handle_.promise().failure) std::rethrow_exception(handle_.promise().failure);
    if constexpr (!std::is_void_v<T>) return std::move(*handle_.promise().value);
  }

 private:
  explicit Task(Handle handle) : handle_(handle) {}
  Handle handle_;
};

// Where a job waits, one wait at a time. A wait ends by its signal; the job goes on with the
// next turn of the event loop, never inside that signal. A stop ends the current wait at once
// and lets no later wait wait: the job then runs on to its end there and then.
class JobWaits {
  template <class T>
  struct Slot {
    std::optional<T> value;
  };

 public:
  explicit JobWaits(QObject& context) : context_(context) {}
  JobWaits(const JobWaits&) = delete;
  JobWaits& operator=(const JobWaits&) = delete;

  template <class T>
  using Answer = std::function<void(T)>;

  template <class T>
  class Awaiter {
   public:
    Awaiter(JobWaits& waits, std::function<void(Answer<T>)> start, std::function<void()> stopWork,
            T stopped)
        : waits_(waits),
          start_(std::move(start)),
          stopWork_(std::move(stopWork)),
          stopped_(std::move(stopped)) {}

    bool await_ready() {
      if (!waits_.stopping_) return false;
      slot_->value = stopped_;
      return true;
    }
    void await_suspend(std::coroutine_handle<> job) {
      JobWaits* waits = &waits_;
      const auto slot = slot_;
      waits->cancel_ = [waits, slot, job, stopWork = stopWork_, stopped = stopped_] {
        if (stopWork) stopWork();
        waits->complete<T>(*slot, job, stopped);
      };
      start_([waits, slot, job](T value) { waits->complete<T>(*slot, job, std::move(value)); });
    }
    T await_resume() { return std::move(*slot_->value); }

   private:
    JobWaits& waits_;
    std::function<void(Answer<T>)> start_;
    std::function<void()> stopWork_;
    T stopped_;
    std::shared_ptr<Slot<T>> slot_ = std::make_shared<Slot<T>>();
  };

  // Awaits the value that `start` hands to the function it is given, once, at once or later.
  // At a stop, `stopWork` ends the work, and the job goes on with `stopped`.
  template <class T>
  Awaiter<T> until(std::function<void(Answer<T>)> start, std::function<void()> stopWork,
                   T stopped) {
    return Awaiter<T>(*this, std::move(start), std::move(stopWork), std::move(stopped));
  }

  // One turn of the event loop: the window handles what is waiting for it.
  Awaiter<bool> turn() {
    return until<bool>([](const Answer<bool>& done) { done(true); }, {}, false);
  }

  // A new job begins: its waits wait again.
  void begin() { stopping_ = false; }
  // Ends the current wait and every later one; the job runs on until it ends or shows a
  // dialog of its own.
  void stop() {
    stopping_ = true;
    if (cancel_) std::exchange(cancel_, {})();
    while (pending_) ResumePending();
  }

 private:
  template <class T>
  void complete(Slot<T>& slot, std::coroutine_handle<> job, T value) {
    if (slot.value) return;  // ended already: by a stop, or the answer came twice
    slot.value = std::move(value);
    cancel_ = {};
    pending_ = job;
    QMetaObject::invokeMethod(
        &context_, [this] { ResumePending(); }, Qt::QueuedConnection);
  }
  void ResumePending() {
    if (const std::coroutine_handle<> job = std::exchange(pending_, {})) job.resume();
  }

  QObject& context_;
  bool stopping_ = false;
  std::coroutine_handle<> pending_;
  std::function<void()> cancel_;
};
