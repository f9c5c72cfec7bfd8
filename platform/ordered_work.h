// Work in numbered pieces on several threads, taken up in order.
#pragma once

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

namespace tensavg {

// Stack of each worker thread. The work keeps no large arrays on the stack
// and recurses nowhere; the sanitizers' frames are several times larger.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr std::size_t kWorkerStackBytes = 2u << 20;
#else
inline constexpr std::size_t kWorkerStackBytes = 256u << 10;
#endif
// Address space a worker may take under a limit: its stack and the piece of
// the file it holds (at most 1 MB) with room to spare.
inline constexpr std::uint64_t kWorkerAddressBytes = 4u << 20;

// Threads worth starting for work that keeps every core busy: one per core
// the process may run on (`cores`), at most `limit`, and, when `freeAddress`
// (bytes of address space left below the limit) is given, no more than fit
// in half of it at kWorkerAddressBytes each. At least 1.
unsigned ThreadsWithin(unsigned cores, unsigned limit, std::optional<std::uint64_t> freeAddress);

// ThreadsWithin for this process: the cores of its CPU affinity mask and the
// room left under its address-space limit (RLIMIT_AS), if it has one.
unsigned WorkThreads(unsigned limit);

// A thread with a stack of kWorkerStackBytes running body(); joined by
// join() or, at the latest, by the destructor. Throws std::system_error when
// the system gives no thread.
class WorkerThread {
 public:
  explicit WorkerThread(std::function<void()> body);
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;
  ~WorkerThread() { join(); }
  void join();

 private:
  pthread_t thread_{};
  bool joinable_ = false;
};

// Runs work(p) for p = 0 .. count - 1 on up to `threads` threads, and
// consume(p, result) on the calling thread in the order of p, each as soon as
// its result is there. No piece more than `ahead` past the next one to be
// consumed is started, so at most `ahead` results are held at once. With one
// thread or one piece everything runs on the calling thread.
//
// An exception thrown by work(p) or consume(p) ends the run: no new piece is
// started, the pieces before p are consumed (the earliest failing piece is
// the one that counts), and the exception is thrown again from here.
template <class Result, class Work, class Consume>
void RunInOrder(std::size_t count, unsigned threads, std::size_t ahead, Work&& work,
                Consume&& consume) {
  ahead = std::max<std::size_t>(ahead, 1);
  const auto runHere = [&] {
    for (std::size_t p = 0; p < count; ++p) {
      Result result = work(p);
      consume(p, result);
    }
  };
  if (threads <= 1 || count <= 1) return runHere();

  std::mutex mutex;
  std::condition_variable canStart;                 // a piece may be started, or the run ends
  std::condition_variable finished;                 // a result is there, or a piece failed
  std::vector<std::optional<Result>> slots(ahead);  // piece p in slots[p % ahead]
  std::size_t next = 0;                             // the next piece to start
  std::size_t consumed = 0;                         // pieces consumed so far
  std::optional<std::size_t> failedPiece;           // the earliest piece whose work failed
  std::exception_ptr failure;                       // and its exception
  bool ending = false;

  const auto runPieces = [&] {
    for (;;) {
      std::size_t p;
      {
        std::unique_lock lock(mutex);
        canStart.wait(lock, [&] { return ending || next == count || next < consumed + ahead; });
        if (ending || next == count) return;
        p = next++;
      }
      std::optional<Result> result;
      std::exception_ptr error;
      try {
        result.emplace(work(p));
      } catch (...) {
        error = std::current_exception();
      }
      {
        std::lock_guard lock(mutex);
        if (error) {
          if (!failedPiece || p < *failedPiece) {
            failedPiece = p;
            failure = error;
          }
          ending = true;
        } else {
          slots[p % ahead] = std::move(result);
        }
      }
      finished.notify_one();  // only the consuming thread waits on it
      if (error) canStart.notify_all();
    }
  };

  std::vector<std::unique_ptr<WorkerThread>> workers;
  // Ends the run and joins the threads however the consuming loop is left.
  struct Join {
    std::mutex& mutex;
    bool& ending;
    std::condition_variable& canStart;
    std::vector<std::unique_ptr<WorkerThread>>& workers;
    ~Join() {
      {
        std::lock_guard lock(mutex);
        ending = true;
      }
      canStart.notify_all();
      for (auto& t : workers) t->join();
    }
  } join{mutex, ending, canStart, workers};
  // As many threads as can be had: under a tight memory limit perhaps none,
  // and then the calling thread works alone.
  const std::size_t wanted = std::min<std::size_t>(threads, count);
  try {
    while (workers.size() < wanted) workers.push_back(std::make_unique<WorkerThread>(runPieces));
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  if (workers.empty()) return runHere();

  std::exception_ptr seen;
  for (std::size_t p = 0; p < count; ++p) {
    Result result;
    {
      std::unique_lock lock(mutex);
      // Every piece before a failed one was started, so it will be there.
      finished.wait(lock, [&] { return failedPiece == p || slots[p % ahead].has_value(); });
      if (failedPiece == p) {
        seen = failure;
        break;
      }
      result = std::move(*slots[p % ahead]);
      slots[p % ahead].reset();
      ++consumed;
    }
    canStart.notify_one();  // room for one more piece
    consume(p, result);
  }
  if (seen) std::rethrow_exception(seen);
}

// Worker threads started once, on the first run that wants them, and lent
// to one RunEach after another, so that a run costs a wake-up of the threads
// rather than their start and end. Runs through one pool are made one at a
// time, whichever threads ask for them; a run's work must not make another
// through the same pool.
class WorkerPool {
 public:
  // At most `threads` - 1 workers: the calling thread works in every run.
  explicit WorkerPool(unsigned threads) : limit_(threads > 1 ? threads - 1 : 0) {}
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  ~WorkerPool();

  // Runs body() on the calling thread and on up to `helpers` workers at
  // once, and returns when every one of them is done. A worker not yet
  // woken when the calling thread is done does not run it: body() must take
  // its work from what is left, and throw nothing.
  void Run(unsigned helpers, const std::function<void()>& body);

 private:
  void Serve();

  unsigned limit_;
  std::mutex running_;  // held by the thread whose run it is
  std::mutex mutex_;
  std::condition_variable wake_;  // a run has seats, or the pool ends
  std::condition_variable done_;  // the last worker of a run is done
  const std::function<void()>* body_ = nullptr;
  unsigned seats_ = 0;  // workers the run may still take
  unsigned busy_ = 0;   // workers of the run not yet done, seats included
  bool ending_ = false;
  std::vector<std::unique_ptr<WorkerThread>> workers_;
};

// Runs work(p) once for every p = 0 .. count - 1, in no set order, on the
// calling thread and up to `threads` - 1 more, each taking the next piece not
// yet taken: a thread the system holds back delays only the piece it has, not
// the others, as it does when results must be taken up in order. work(p) must
// touch nothing another piece touches. An exception thrown by a piece ends
// the run once the pieces already started are done: no new piece is started,
// and the first exception seen is thrown again from here.
//
// With a pool, the threads beyond the calling one are its workers.
template <class Work>
void RunEach(WorkerPool* pool, std::size_t count, unsigned threads, Work&& work) {
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex mutex;
  std::exception_ptr failure;
  const auto runPieces = [&] {
    for (;;) {
      if (failed.load(std::memory_order_relaxed)) return;
      const std::size_t p = next.fetch_add(1, std::memory_order_relaxed);
      if (p >= count) return;
      try {
        work(p);
      } catch (...) {
        std::lock_guard lock(mutex);
        if (!failure) failure = std::current_exception();
        failed = true;
      }
    }
  };
  const std::size_t wanted = std::min<std::size_t>(threads, count);
  if (pool) {
    if (wanted > 1) {
      pool->Run(static_cast<unsigned>(wanted - 1), [&] { runPieces(); });
    } else {
      runPieces();
    }
    if (failure) std::rethrow_exception(failure);
    return;
  }
  std::vector<std::unique_ptr<WorkerThread>> workers;
  try {
    while (workers.size() + 1 < wanted) {
      workers.push_back(std::make_unique<WorkerThread>(runPieces));
    }
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  runPieces();
  for (auto& t : workers) t->join();
  if (failure) std::rethrow_exception(failure);
}

template <class Work>
void RunEach(std::size_t count, unsigned threads, Work&& work) {
  RunEach(nullptr, count, threads, std::forward<Work>(work));
}

}  // namespace tensavg
