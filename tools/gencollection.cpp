// gencollection: writes a synthetic collection of oriented samples as a
// TENSAVG data file, for tests and timing.
//
//   gencollection --sites S --samples N --seed K [--out FILE]
//                 [--empty-site k]... [--no-sit] [--lf]
//
// Each site has a fabric of its own: a mean orientation of the three principal
// axes, a mean susceptibility and a lineation and foliation. Its samples
// scatter about them. The three axes of every sample are perpendicular (the
// columns of a rotation matrix) and K1 >= K2 >= K3. Some axes are written
// pointing upwards, some marks are "XXX", and samples come in groups under BLO
// and CIL records, as a field collection does.
//
// The output depends only on the arguments: the generator is std::mt19937,
// whose sequence the language fixes, and every distribution is mapped here
// from its raw 32-bit outputs with + - * / and sqrt. Only the conversion of an
// axis to declination and inclination uses atan2 and asin, whose last-bit
// differences between libraries lie far below the 0.1 degree that is written.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <random>
#include <set>
#include <string>
#include <string_view>

namespace {

struct Options {
  int sites = 10;
  int samples = 20;
  std::uint32_t seed = 1;
  std::string out;  // empty: standard output
  std::set<int> emptySites;
  bool noSit = false;
  bool lfOnly = false;
};

// Uniform in [0, 1), 24 random bits: exact in float and double alike.
class Random {
 public:
  explicit Random(std::uint32_t seed) : engine_(seed) {}
  double Uniform() { return static_cast<double>(engine_() >> 8) * (1.0 / 16777216.0); }
  double Uniform(double lo, double hi) { return lo + (hi - lo) * Uniform(); }
  // Integer in [lo, hi].
  int Integer(int lo, int hi) {
    return lo + static_cast<int>(Uniform() * static_cast<double>(hi - lo + 1));
  }
  bool Chance(double p) { return Uniform() < p; }
  // Sum of four uniforms, centred and scaled to unit variance: a bell shape
  // bounded by +-3.46, good enough for scatter and free of transcendentals.
  double Bell() {
    const double s = Uniform() + Uniform() + Uniform() + Uniform() - 2.0;
    return s * 1.7320508075688772;  // sqrt(12 / 4)
  }

 private:
  std::mt19937 engine_;
};

struct Quaternion {
  double w = 1, x = 0, y = 0, z = 0;
};

Quaternion Normalised(Quaternion q) {
  const double n = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
  return {q.w / n, q.x / n, q.y / n, q.z / n};
}

Quaternion Multiply(const Quaternion& a, const Quaternion& b) {
  return {
      a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
      a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}

// A uniformly distributed orientation: a point drawn inside the unit 4-ball,
// projected onto its surface.
Quaternion RandomOrientation(Random& rng) {
  for (;;) {
    Quaternion q{rng.Uniform(-1, 1), rng.Uniform(-1, 1), rng.Uniform(-1, 1), rng.Uniform(-1, 1)};
    const double n2 = q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z;
    if (n2 > 1e-6 && n2 <= 1.0) return Normalised(q);
  }
}

struct Axis {
  double x, y, z;  // x north, y east, z down
};

// Column k of the rotation matrix of q: where the k-th frame axis goes.
Axis Column(const Quaternion& q, int k) {
  const double w = q.w, x = q.x, y = q.y, z = q.z;
  switch (k) {
    case 0:
      return {1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y)};
    case 1:
      return {2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x)};
    default:
      return {2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)};
  }
}

struct Angles {
  double D, I;  // degrees
};

Angles ToDirection(const Axis& a) {
  constexpr double kDeg = 180.0 / std::numbers::pi;
  double D = std::atan2(a.y, a.x) * kDeg;
  if (D < 0) D += 360.0;
  const double h = std::sqrt(a.x * a.x + a.y * a.y);
  const double I = std::atan2(a.z, h) * kDeg;
  return {D, I};
}

// Output buffered in one string, flushed in large blocks.
class Writer {
 public:
  Writer(std::FILE* file, bool lfOnly) : file_(file), eol_(lfOnly ? "\n" : "\r\n") {
    buffer_.reserve(kBlock + 4096);
  }
  ~Writer() { Flush(); }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  Writer& Text(std::string_view s) {
    buffer_.append(s);
    return *this;
  }
  Writer& Comma() { return Text(","); }
  // Fixed-point with 1 or 2 decimals; a value that rounds to zero is "0.0",
  // never "-0.0".
  Writer& Fixed(double v, int decimals) {
    const double scale = decimals == 1 ? 10.0 : 100.0;
    double r = std::round(v * scale) / scale;
    if (r == 0) r = 0;
    char tmp[64];
    auto res = std::to_chars(tmp, tmp + sizeof tmp, r, std::chars_format::fixed, decimals);
    buffer_.append(tmp, res.ptr);
    return *this;
  }
  Writer& Integer(long v) {
    char tmp[32];
    auto r = std::to_chars(tmp, tmp + sizeof tmp, v);
    buffer_.append(tmp, r.ptr);
    return *this;
  }
  Writer& EndLine() {
    buffer_.append(eol_);
    if (buffer_.size() >= kBlock) Flush();
    return *this;
  }
  void Flush() {
    if (!buffer_.empty()) std::fwrite(buffer_.data(), 1, buffer_.size(), file_);
    buffer_.clear();
  }

 private:
  static constexpr std::size_t kBlock = 1 << 20;
  std::FILE* file_;
  const char* eol_;
  std::string buffer_;
};

// Rounded to the one decimal that is written, so the sample keeps the
// declination in [0, 360) once printed.
double WrapDeclination(double D) {
  const double r = std::round(D * 10.0) / 10.0;
  return r >= 360.0 ? r - 360.0 : r;
}

void WriteSite(Writer& out, Random& rng, const Options& opt, int site, int siteNumber) {
  if (!opt.noSit) out.Text("SIT,").Integer(siteNumber).Text(",Ponto ").Integer(site).EndLine();
  if (opt.emptySites.count(site)) return;

  // The fabric of the site.
  const Quaternion mean = RandomOrientation(rng);
  const double scatter = rng.Uniform(0.02, 0.25);  // ~2 to ~28 degrees
  const double siteKm = rng.Uniform(50.0, 3000.0);
  const double siteL = rng.Uniform(0.005, 0.12);
  const double siteF = rng.Uniform(0.005, 0.12);

  int group = 0;
  int inGroup = 0;
  int groupSize = 0;
  char letter = 'A';
  for (int n = 1; n <= opt.samples; ++n) {
    if (inGroup == groupSize) {
      // A new block or core group with its own number.
      ++group;
      inGroup = 0;
      groupSize = rng.Integer(3, 9);
      letter = static_cast<char>('A' + rng.Integer(0, 3));
      out.Text(rng.Chance(0.5) ? "BLO," : "CIL,").Integer(group).Text(",Grupo ").Integer(group);
      out.EndLine();
    }
    ++inGroup;
    if (rng.Chance(0.3)) letter = static_cast<char>('A' + rng.Integer(0, 3));
    char name[16];
    std::snprintf(name, sizeof name, "%c%d", letter, inGroup);

    const bool xs = rng.Chance(0.05), xm = rng.Chance(0.05), xa = rng.Chance(0.05);
    out.Text("AMO,").Text(name).Comma();
    out.Fixed(rng.Uniform(8.0, 12.0), 2).Comma().Fixed(rng.Uniform(1.5, 3.0), 2).Comma();
    out.Text(xs ? "XXX" : "S").Comma().Text(xm ? "XXX" : "M").Comma();
    out.Fixed(rng.Uniform(0.0, 5.0), 1).Comma().Fixed(rng.Uniform(0.0, 5.0), 1).Comma();
    out.Text(xa ? "XXX" : "A").Comma();
    out.Fixed(WrapDeclination(rng.Uniform(0.0, 360.0)), 1).Comma();
    out.Fixed(rng.Uniform(0.0, 90.0), 1).EndLine();

    // The sample's axes: the site's orientation turned by a small rotation.
    const Quaternion turn =
        Normalised({1.0, scatter * rng.Bell(), scatter * rng.Bell(), scatter * rng.Bell()});
    const Quaternion q = Multiply(mean, turn);
    const double Km = siteKm * (1.0 + 0.08 * rng.Bell());
    const double L = std::max(0.0005, siteL * (1.0 + 0.3 * rng.Bell()));
    const double F = std::max(0.0005, siteF * (1.0 + 0.3 * rng.Bell()));
    const double K2 = Km * (1.0 - (L - F) / 3.0);
    const double K[3] = {K2 + L * Km, K2, K2 - F * Km};

    out.Text("ANI,").Text(name).Text("-").Integer(n);
    for (int k = 0; k < 3; ++k) {
      Axis a = Column(q, k);
      if (rng.Chance(0.25)) a = {-a.x, -a.y, -a.z};  // either end of the axis
      const Angles d = ToDirection(a);
      out.Comma().Fixed(WrapDeclination(d.D), 1).Comma().Fixed(d.I, 1).Comma().Fixed(K[k], 2);
    }
    out.EndLine();
  }
}

bool ParseInt(const char* text, long lo, long hi, long& value) {
  const char* end = text + std::strlen(text);
  auto r = std::from_chars(text, end, value);
  return r.ec == std::errc() && r.ptr == end && value >= lo && value <= hi;
}

int Usage() {
  std::fputs(
      "usage: gencollection --sites S --samples N --seed K [--out FILE]\n"
      "                     [--empty-site k]... [--no-sit] [--lf]\n"
      "  --empty-site k  site k has its SIT record and no samples\n"
      "  --no-sit        no SIT records: the whole file is one site\n"
      "  --lf            end lines with LF alone instead of CR LF\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    const bool hasValue = i + 1 < argc;
    long v = 0;
    if (a == "--sites" && hasValue && ParseInt(argv[i + 1], 0, 100000, v)) {
      opt.sites = static_cast<int>(v);
      ++i;
    } else if (a == "--samples" && hasValue && ParseInt(argv[i + 1], 0, 100000, v)) {
      opt.samples = static_cast<int>(v);
      ++i;
    } else if (a == "--seed" && hasValue && ParseInt(argv[i + 1], 0, 4294967295L, v)) {
      opt.seed = static_cast<std::uint32_t>(v);
      ++i;
    } else if (a == "--empty-site" && hasValue && ParseInt(argv[i + 1], 1, 100000, v)) {
      opt.emptySites.insert(static_cast<int>(v));
      ++i;
    } else if (a == "--out" && hasValue) {
      opt.out = argv[++i];
    } else if (a == "--no-sit") {
      opt.noSit = true;
    } else if (a == "--lf") {
      opt.lfOnly = true;
    } else {
      return Usage();
    }
  }

  std::FILE* file = stdout;
  if (!opt.out.empty()) {
    file = std::fopen(opt.out.c_str(), "wb");
    if (!file) {
      std::fprintf(stderr, "gencollection: cannot write %s\n", opt.out.c_str());
      return 1;
    }
  }
  {
    Writer out(file, opt.lfOnly);
    Random rng(opt.seed);
    out.Text("COL,\"Colecao sintetica, semente ").Integer(static_cast<long>(opt.seed)).Text("\"");
    out.EndLine();
    int siteNumber = rng.Integer(1, 200);
    for (int site = 1; site <= opt.sites; ++site) {
      WriteSite(out, rng, opt, site, siteNumber);
      siteNumber += rng.Integer(1, 3);
    }
  }
  const bool failed = std::ferror(file) != 0;
  if (file != stdout ? std::fclose(file) != 0 : std::fflush(file) != 0) {
    std::fprintf(stderr, "gencollection: cannot write %s\n",
                 opt.out.empty() ? "standard output" : opt.out.c_str());
    return 1;
  }
  return failed ? 1 : 0;
}
