#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "platform/keys.h"

namespace tensavg {
namespace {

// Runs a script of key events on a fresh queue and returns what Take gave,
// one word per take ("-" for nothing). Words of the script: dN and uN, key N
// goes down and up; pN, a press of key N; rN, one of its repeats; t, a take.
// Key N types the key "N".
std::string RunScript(const std::string& script) {
  KeyQueue queue;
  std::istringstream words(script);
  std::string taken;
  for (std::string word; words >> word;) {
    if (word == "t") {
      const std::string key = queue.Take();
      taken += (taken.empty() ? "" : " ") + (key.empty() ? std::string("-") : key);
      continue;
    }
    const int source = std::stoi(word.substr(1));
    switch (word[0]) {
      case 'd':
        queue.Down(source);
        break;
      case 'u':
        queue.Up(source);
        break;
      case 'p':
        queue.Add(word.substr(1), source, false);
        break;
      case 'r':
        queue.Add(word.substr(1), source, true);
        break;
      default:
        ADD_FAILURE() << "bad script word " << word;
    }
  }
  return taken;
}

TEST(KeyQueue, RepeatsWaitOnlyAloneAndEndWithTheRelease) {
  struct Case {
    const char* what;
    const char* script;
    const char* taken;
  };
  const Case cases[] = {
      {"a held key is taken once a take, its extra repeats dropped", "d1 p1 r1 r1 r1 t r1 r1 t t",
       "1 1 -"},
      {"the release drops the repeat still waiting", "d1 p1 t r1 u1 t", "1 -"},
      {"a repeat after the release is dropped", "d1 p1 u1 t r1 t", "1 -"},
      {"a press behind a waiting repeat is kept, in order", "d1 p1 t r1 r1 d2 p2 r1 t t t",
       "1 1 2 -"},
      {"a press behind a held key's press is kept", "d1 p1 r1 r1 d2 p2 r2 r1 t t t", "1 2 -"},
      {"the other key's release leaves the held key's repeat", "d1 d2 p2 u2 t r1 u2 t", "2 1"},
      {"presses are never dropped for repeats, even unreleased ones", "d1 p1 p1 p1 t t t t",
       "1 1 1 -"},
      {"text that came without a key down is kept as a press", "p-1 r-1 t t", "-1 -"},
  };
  for (const Case& c : cases) EXPECT_EQ(RunScript(c.script), c.taken) << c.what;
}

// Presses beyond the bound are dropped, the ones before it kept.
TEST(KeyQueue, PressesAreBounded) {
  KeyQueue queue;
  for (std::size_t i = 0; i < KeyQueue::kLimit + 5; ++i) queue.Add("a", 1, false);
  EXPECT_EQ(queue.Size(), KeyQueue::kLimit);
}

}  // namespace
}  // namespace tensavg
