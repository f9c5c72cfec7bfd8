/*
 * Chooses how many threads to use from the CPU affinity and the address-space limit, starts
 * threads with a small fixed stack, and runs a pool that lends them to one run after another. Run
 * posts a body and a number of seats under mutex_; sleeping workers in Serve take seats, run the
 * body and count themselves off in busy_.
 */
#include "platform/ordered_work.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

namespace tensavg {
namespace {

unsigned AffinityCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  // This may answer 0 when the count is unknown; ThreadsWithin raises that to 1.
  return std::thread::hardware_concurrency();
}

// Bytes of address space the process maps now (the first field of
// /proc/self/statm, in pages); 0 when it cannot be read.
std::uint64_t MappedBytes() {
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (!statm) return 0;
  unsigned long long pages = 0;
  const bool read = std::fscanf(statm, "%llu", &pages) == 1;
  std::fclose(statm);
  const long pageBytes = sysconf(_SC_PAGESIZE);
  return read && pageBytes > 0 ? pages * static_cast<std::uint64_t>(pageBytes) : 0;
}

std::optional<std::uint64_t> FreeAddressSpace() {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  const std::uint64_t mapped = MappedBytes();
  // The subtraction is unsigned, so a process already past its limit must give 0 here, not a huge
  // wrapped number.
  return limit.rlim_cur > mapped ? limit.rlim_cur - mapped : 0;
}

void* RunBody(void* body) {
  const std::unique_ptr<std::function<void()>> owned(static_cast<std::function<void()>*>(body));
  (*owned)();
  return nullptr;
}

}  // namespace

unsigned ThreadsWithin(unsigned cores, unsigned limit, std::optional<std::uint64_t> freeAddress) {
  unsigned threads = std::clamp(cores, 1u, std::max(limit, 1u));
  if (freeAddress) {
    // With 64 MB free, half is 32 MB and 8 workers fit, so 16 cores under a limit of 12 give 8
    // threads.
    const std::uint64_t fit = *freeAddress / 2 / kWorkerAddressBytes;
    threads = static_cast<unsigned>(std::clamp<std::uint64_t>(fit, 1, threads));
  }
  return threads;
}

unsigned WorkThreads(unsigned limit) {
  return ThreadsWithin(AffinityCores(), limit, FreeAddressSpace());
}

WorkerThread::WorkerThread(std::function<void()> body) {
  pthread_attr_t attributes;
  if (int error = pthread_attr_init(&attributes); error != 0) {
    throw std::system_error(error, std::generic_category(), "pthread_attr_init");
  }
  int error = pthread_attr_setstacksize(&attributes, kWorkerStackBytes);
  auto* owned = new std::function<void()>(std::move(body));
  // Once the thread exists RunBody owns the function and frees it; on failure nobody else will,
  // hence the delete below.
  if (error == 0) error = pthread_create(&thread_, &attributes, RunBody, owned);
  pthread_attr_destroy(&attributes);
  if (error != 0) {
    delete owned;
    throw std::system_error(error, std::generic_category(), "pthread_create");
  }
  joinable_ = true;
}

void WorkerThread::join() {
  if (!joinable_) return;
  pthread_join(thread_, nullptr);
  joinable_ = false;
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  wake_.notify_all();
  for (auto& t : workers_) t->join();
}

void WorkerPool::Run(unsigned helpers, const std::function<void()>& body) {
  const std::lock_guard run(running_);
  // Threads are added up to the largest number of helpers asked for so far and stay for later
  // runs.
  helpers = std::min(helpers, limit_);
  // As many workers as can be had: under a tight memory limit perhaps none.
  try {
    while (workers_.size() < helpers) {
      workers_.push_back(std::make_unique<WorkerThread>([this] { Serve(); }));
    }
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  helpers = std::min<unsigned>(helpers, static_cast<unsigned>(workers_.size()));
  if (helpers > 0) {
    {
      std::lock_guard lock(mutex_);
      body_ = &body;
      seats_ = helpers;
      busy_ = helpers;
    }
    wake_.notify_all();
  }
  body();
  if (helpers == 0) return;
  std::unique_lock lock(mutex_);
  // The seats no worker took yet are given back: their work is done.
  busy_ -= seats_;
  seats_ = 0;
  // With 3 seats posted and one taken when the caller finishes, busy_ drops from 3 to 1 and the
  // wait is for that worker alone. The body belongs to the caller, so returning earlier would
  // leave a worker with a dangling pointer.
  done_.wait(lock, [&] { return busy_ == 0; });
  body_ = nullptr;
}

void WorkerPool::Serve() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return ending_ || seats_ > 0; });
    if (ending_) return;
    --seats_;
    // Copied under the lock, as Run changes body_ under it.
    const std::function<void()>* body = body_;
    lock.unlock();
    (*body)();
    lock.lock();
    if (--busy_ == 0) done_.notify_one();
  }
}

}  // namespace tensavg
