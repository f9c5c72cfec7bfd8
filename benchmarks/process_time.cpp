// tensavg_process_time: the wall time of a whole process, from fork to its
// exit, on one CPU, without a shell or taskset in the measured span.
//
//   tensavg_process_time --cpu N --runs R -- CMD [ARGS...]
//
// It pins itself to CPU N (the child inherits the mask), then R times reads
// CLOCK_MONOTONIC, forks, runs CMD (looked up in PATH) with its standard
// output and error on /dev/null, waits for it and reads the clock again. It
// prints the best and the median run in milliseconds. Bad arguments, a CPU
// that cannot be had and a command that cannot be run are reported with
// status 2; a command that exits with a status other than 0 or is killed
// stops the runs with status 1, since its time is not the run's.
//
// Timed here rather than in bash: bash's fork and taskset's own start add
// about 2 ms, half as much again as the 4 ms one-site run being measured.
#include <CLI/CLI.hpp>

#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

constexpr int kBadUse = 2;        // bad arguments, no such CPU, no such command
constexpr int kRunFailed = 1;     // the command ran and failed
constexpr int kCannotExec = 127;  // the child's status when exec fails

double nowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

bool pinTo(int cpu) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  return sched_setaffinity(0, sizeof set, &set) == 0;
}

// One run's outcome: its wall time, or why it has none.
struct Run {
  double ms = 0;
  int execErrno = 0;  // non-zero: the child could not exec the command
  int status = 0;     // waitpid's status
};

// Forks and runs argv, timing from before the fork to after the wait. A
// close-on-exec pipe carries exec's errno back, so a command that cannot be
// run is told apart from one that exits 127 itself; the pipe and /dev/null
// are opened outside the timed span.
Run runOnce(std::vector<char*>& argv, int devNull) {
  Run run;
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) {
    run.execErrno = errno;
    return run;
  }
  const double start = nowMs();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(devNull, STDOUT_FILENO);
    dup2(devNull, STDERR_FILENO);
    execvp(argv[0], argv.data());
    const int error = errno;
    [[maybe_unused]] const ssize_t written = write(pipeFds[1], &error, sizeof error);
    _exit(kCannotExec);
  }
  close(pipeFds[1]);
  if (pid < 0) {
    run.execErrno = errno;
  } else {
    while (waitpid(pid, &run.status, 0) < 0 && errno == EINTR) {
    }
  }
  run.ms = nowMs() - start;
  int error = 0;
  if (pid > 0 && read(pipeFds[0], &error, sizeof error) == sizeof error) run.execErrno = error;
  close(pipeFds[0]);
  return run;
}

double median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  const std::size_t n = times.size();
  return n % 2 == 1 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Times a whole process, fork to exit, pinned to one CPU."};
  app.footer("Usage: tensavg_process_time --cpu N --runs R -- CMD [ARGS...]\n");
  int cpu = 0;
  int runs = 0;
  app.add_option("--cpu", cpu, "CPU to pin the timer and the command to")->required();
  app.add_option("--runs", runs, "number of runs")->required();
  app.prefix_command();  // the first word that is not an option starts the command
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "tensavg_process_time: %s\n", e.what());
    return kBadUse;
  }
  std::vector<std::string> command = app.remaining();
  if (!command.empty() && command.front() == "--") command.erase(command.begin());
  std::string bad;
  if (cpu < 0 || cpu >= CPU_SETSIZE) {
    bad = "--cpu " + std::to_string(cpu) + " is not a CPU number (0 to " +
          std::to_string(CPU_SETSIZE - 1) + ")";
  } else if (runs < 1) {
    bad = "--runs must be at least 1, not " + std::to_string(runs);
  } else if (command.empty()) {
    bad = "no command to time after the options";
  }
  if (!bad.empty()) {
    std::fprintf(stderr, "tensavg_process_time: %s\nRun with --help for more information.\n",
                 bad.c_str());
    return kBadUse;
  }

  if (!pinTo(cpu)) {
    std::fprintf(stderr, "tensavg_process_time: cannot pin to CPU %d: %s\n", cpu,
                 std::strerror(errno));
    return kBadUse;
  }
  const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (devNull < 0) {
    std::fprintf(stderr, "tensavg_process_time: cannot open /dev/null: %s\n", std::strerror(errno));
    return kBadUse;
  }
  std::vector<char*> childArgv;
  for (std::string& word : command) childArgv.push_back(word.data());
  childArgv.push_back(nullptr);

  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const Run run = runOnce(childArgv, devNull);
    if (run.execErrno != 0) {
      std::fprintf(stderr, "tensavg_process_time: cannot run %s: %s\n", command[0].c_str(),
                   std::strerror(run.execErrno));
      return kBadUse;
    }
    if (WIFSIGNALED(run.status)) {
      std::fprintf(stderr, "tensavg_process_time: %s was killed by signal %d on run %d\n",
                   command[0].c_str(), WTERMSIG(run.status), i + 1);
      return kRunFailed;
    }
    if (WEXITSTATUS(run.status) != 0) {
      std::fprintf(stderr, "tensavg_process_time: %s exited with status %d on run %d\n",
                   command[0].c_str(), WEXITSTATUS(run.status), i + 1);
      return kRunFailed;
    }
    times.push_back(run.ms);
  }
  std::printf("best %.3f ms, median %.3f ms (%d runs on CPU %d)\n",
              *std::min_element(times.begin(), times.end()), median(times), runs, cpu);
  return 0;
}
