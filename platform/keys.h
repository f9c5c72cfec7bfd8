// Keys as ReadKey returns them: one character, or a zero byte followed by the
// scan code for an extended key.
#pragma once

#include <optional>
#include <string>
#include <string_view>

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
inline constexpr unsigned char kScanF1 = 59;   // F1 to F10 are 59 to 68
inline constexpr unsigned char kScanF11 = 133;
inline constexpr unsigned char kScanF12 = 134;

inline constexpr char kEnter = 13;
inline constexpr char kEscape = 27;
inline constexpr char kTab = 9;

// A key named in a script: Home End Left Right PgUp PgDn Up Down Enter Esc Tab
// Space F1..F12, or one printable character (case kept). Empty for an unknown
// name.
std::optional<std::string> KeyFromToken(std::string_view token);

}  // namespace tensavg
