/*
 * Turns key names from a script into key strings, and holds typed keys in order until they are
 * taken. Down and Up keep the set of held sources, Add consults it before letting a repeat in, and
 * Take removes from the front. Down must come before a key's repeats, or Add drops them.
 */
#include "platform/keys.h"

#include <algorithm>
#include <array>
#include <utility>

namespace tensavg {

std::optional<std::string> KeyFromToken(std::string_view token) {
  static constexpr std::array<std::pair<std::string_view, unsigned char>, 20> kExtended = {{
      {"Home", kScanHome}, {"End", kScanEnd},    {"Left", kScanLeft}, {"Right", kScanRight},
      {"PgUp", kScanPgUp}, {"PgDn", kScanPgDn},  {"Up", kScanUp},     {"Down", kScanDown},
      {"F1", kScanF1},     {"F2", kScanF1 + 1},  {"F3", kScanF1 + 2}, {"F4", kScanF1 + 3},
      {"F5", kScanF1 + 4}, {"F6", kScanF1 + 5},  {"F7", kScanF1 + 6}, {"F8", kScanF1 + 7},
      {"F9", kScanF1 + 8}, {"F10", kScanF1 + 9}, {"F11", kScanF11},   {"F12", kScanF12},
  }};
  static constexpr std::array<std::pair<std::string_view, char>, 4> kOrdinary = {{
      {"Enter", kEnter},
      {"Esc", kEscape},
      {"Tab", kTab},
      {"Space", ' '},
  }};

  for (const auto& [name, scan] : kExtended) {
    if (token == name) return ExtendedKey(scan);
  }
  for (const auto& [name, code] : kOrdinary) {
    if (token == name) return std::string(1, code);
  }
  // Bytes above 126 fail this range whether char is signed or not; a lone space passes.
  if (token.size() == 1 && token[0] >= 32 && token[0] <= 126) return std::string(token);
  return std::nullopt;
}

bool KeyQueue::Held(int source) const {
  return std::find(held_.begin(), held_.end(), source) != held_.end();
}

void KeyQueue::Down(int source) {
  if (!Held(source)) held_.push_back(source);
}

void KeyQueue::Up(int source) {
  std::erase(held_, source);
  // Presses stay, so a key struck and released between two calls of Take is still delivered.
  std::erase_if(waiting_, [source](const Waiting& w) { return w.repeat && w.source == source; });
}

void KeyQueue::Add(std::string key, int source, bool repeat) {
  // With anything waiting a repeat is dropped, while a press still joins behind a waiting repeat.
  if (repeat ? !waiting_.empty() || !Held(source) : waiting_.size() >= kLimit) return;
  waiting_.push_back({std::move(key), source, repeat});
}

std::string KeyQueue::Take() {
  if (waiting_.empty()) return "";
  std::string key = std::move(waiting_.front().key);
  waiting_.pop_front();
  return key;
}

}  // namespace tensavg
