// Keys as ReadKey returns them: one character, or a zero byte followed by the
// scan code for an extended key.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tensavg {

inline std::string ExtendedKey(unsigned char scanCode) {
  return std::string{'\0', static_cast<char>(scanCode)};
}

inline constexpr unsigned char kScanHome = 71;
inline constexpr unsigned char kScanUp = 72;
inline constexpr unsigned char kScanPgUp = 73;
inline constexpr unsigned char kScanLeft = 75;
inline constexpr unsigned char kScanRight = 77;
inline constexpr unsigned char kScanEnd = 79;
inline constexpr unsigned char kScanDown = 80;
inline constexpr unsigned char kScanPgDn = 81;
inline constexpr unsigned char kScanF1 = 59;  // F1 to F10 are 59 to 68
inline constexpr unsigned char kScanF11 = 133;
inline constexpr unsigned char kScanF12 = 134;

inline constexpr char kEnter = 13;
inline constexpr char kEscape = 27;
inline constexpr char kTab = 9;

// A key named in a script: Home End Left Right PgUp PgDn Up Down Enter Esc Tab
// Space F1..F12, or one printable character (case kept). Empty for an unknown
// name.
std::optional<std::string> KeyFromToken(std::string_view token);

// The keys typed and not yet taken, oldest first. A key held down sends
// repeats; a repeat is kept only while nothing else waits, so at most one
// repeat waits at a time, a held key moves things once a pass, the movement
// ends as soon as the key is released, and a press typed meanwhile is never
// crowded out.
//
// A key is named by its source, the window system's number for the physical
// key, so that its release can be matched to its repeats.
class KeyQueue {
 public:
  // Presses beyond this many waiting are dropped: only a bound on memory, far
  // more than a person types ahead of a program that takes 5 keys a second.
  static constexpr std::size_t kLimit = 1024;

  // The physical key went down (not a repeat) or up. Up drops the repeats of
  // that key still waiting.
  void Down(int source);
  void Up(int source);

  // A key typed by the source: a press is always kept (up to kLimit); a
  // repeat only when nothing waits and the source is still held.
  void Add(std::string key, int source, bool repeat);

  // The oldest key, or "" when none waits.
  std::string Take();

  std::size_t Size() const { return waiting_.size(); }

 private:
  struct Waiting {
    std::string key;
    int source;
    bool repeat;
  };
  bool Held(int source) const;

  std::deque<Waiting> waiting_;
  std::vector<int> held_;  // sources down and not yet up; a few at most
};

}  // namespace tensavg
