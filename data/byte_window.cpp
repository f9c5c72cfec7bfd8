#include "data/byte_window.h"

#include <cstdint>
#include <cstring>
#include <utility>

#include "data/byte_masks.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TENSAVG_WIDE_SWEEP 1
#endif

namespace tensavg {

namespace {

constexpr std::size_t kChunkSize = 16 * 1024;
constexpr std::size_t kKeptRoom = 4 * kChunkSize;

}  // namespace

#if defined(TENSAVG_WIDE_SWEEP)
namespace {

// The sweep of a line that ends within the 128 bytes from p, from their
// masks as two words of 64, without a branch on which of them holds the line
// end (lines end in either as often).
#define TENSAVG_WIDE inline __attribute__((target("avx2,bmi,popcnt"), always_inline))
TENSAVG_WIDE void SweepFromMasks(const char* p, const ByteMasks64& low, const ByteMasks64& high,
                                 LineSweep& line) {
  const bool endsLow = low.ends != 0;
  // Only the bytes before the line end count.
  const std::uint64_t beforeLow = endsLow ? _blsmsk_u64(low.ends) >> 1 : ~std::uint64_t{0};
  const std::uint64_t beforeHigh = endsLow ? 0 : _blsmsk_u64(high.ends) >> 1;
  std::uint64_t commasLow = low.commas & beforeLow, commasHigh = high.commas & beforeHigh;
  const std::uint64_t othersLow = low.others & beforeLow, othersHigh = high.others & beforeHigh;
  line.lineEnd = p + (endsLow ? _tzcnt_u64(low.ends) : 64 + _tzcnt_u64(high.ends));
  // A blank or quote counts only after the first comma.
  const bool commaLow = commasLow != 0, commaHigh = commasHigh != 0;
  const std::uint64_t afterLow = commaLow ? ~_blsmsk_u64(commasLow) : 0;
  const std::uint64_t afterHigh =
      commaLow ? ~std::uint64_t{0} : (commaHigh ? ~_blsmsk_u64(commasHigh) : 0);
  line.blankOrQuoteAfterComma = ((othersLow & afterLow) | (othersHigh & afterHigh)) != 0;
  line.commas = static_cast<std::uint32_t>(_mm_popcnt_u64(commasLow) + _mm_popcnt_u64(commasHigh));
  line.firstComma = commaLow || commaHigh
                        ? p + (commaLow ? _tzcnt_u64(commasLow) : 64 + _tzcnt_u64(commasHigh))
                        : nullptr;
  // The first kKeptCommas positions, each from the low word while it has
  // commas left, then from the high one; those past the last comma are
  // written but not counted.
  for (std::uint32_t k = 0; k < LineSweep::kKeptCommas; ++k) {
    const bool fromLow = commasLow != 0;
    const std::uint64_t word = fromLow ? commasLow : commasHigh;
    line.commaAt[k] = p + (fromLow ? 0 : 64) + _tzcnt_u64(word);
    const std::uint64_t rest = _blsr_u64(word);
    commasLow = fromLow ? rest : commasLow;
    commasHigh = fromLow ? commasHigh : rest;
  }
}
#undef TENSAVG_WIDE

}  // namespace

__attribute__((target("avx2,bmi,popcnt"))) void SweepLineWide(const char* p, const char* end,
                                                              LineSweep& line) {
  if (end - p < 128) {
    line = SweepLine<true>(p, end);
    return;
  }
  const ByteMasks64 low = byte_masks::Of64On256(p), high = byte_masks::Of64On256(p + 64);
  if ((low.ends | high.ends) == 0) {
    line = SweepLine<true>(p, end);
    return;
  }
  SweepFromMasks(p, low, high, line);
}

__attribute__((target("avx512f,avx512bw,avx2,bmi,popcnt"))) void SweepLineWidest(const char* p,
                                                                                 const char* end,
                                                                                 LineSweep& line) {
  if (end - p < 128) {
    line = SweepLine<true>(p, end);
    return;
  }
  const ByteMasks64 low = byte_masks::Of64On512(p), high = byte_masks::Of64On512(p + 64);
  if ((low.ends | high.ends) == 0) {
    line = SweepLine<true>(p, end);
    return;
  }
  SweepFromMasks(p, low, high, line);
}
#else
void SweepLineWide(const char* p, const char* end, LineSweep& line) {
  line = SweepLine<true>(p, end);
}
void SweepLineWidest(const char* p, const char* end, LineSweep& line) {
  line = SweepLine<true>(p, end);
}
#endif

ByteWindow::ByteWindow(std::shared_ptr<const OpenedFile> file, std::int64_t offset)
    : file_(std::move(file)), bufferOffset_(offset) {}

ByteWindow::ByteWindow(std::string_view bytes, std::int64_t offset,
                       std::shared_ptr<const OpenedFile> more)
    : file_(std::move(more)), data_(bytes.data()), size_(bytes.size()), bufferOffset_(offset) {}

ByteWindow::ByteWindow(ByteWindow&& other) noexcept
    : file_(std::move(other.file_)),
      buffer_(std::move(other.buffer_)),  // its bytes stay where data_ points
      data_(std::exchange(other.data_, nullptr)),
      pos_(std::exchange(other.pos_, 0)),
      size_(std::exchange(other.size_, 0)),
      bufferOffset_(other.bufferOffset_),
      atEnd_(other.atEnd_),
      keepFrom_(other.keepFrom_),
      keptLost_(other.keptLost_) {}

bool ByteWindow::Refill() {
  return Fill(false);
}

bool ByteWindow::ReadMore() {
  // The caller's bytes are not copied: the reading that asks goes on
  // without more.
  if (data_ != buffer_.data() && pos_ != size_) return false;
  return Fill(true);
}

bool ByteWindow::Fill(bool keepUnread) {
  if (atEnd_) return false;
  const bool inBuffer = data_ == buffer_.data();
  if (keepFrom_ >= 0 && inBuffer && Offset() - keepFrom_ > static_cast<std::int64_t>(kKeptBytes)) {
    keepFrom_ = -1;
    keptLost_ = true;
  }
  // What is kept moves to the front of the buffer; the new bytes follow it.
  // Bytes before the buffer are gone already.
  std::size_t from = size_;
  if (keepFrom_ >= 0 && inBuffer) {
    from = static_cast<std::size_t>(
        std::clamp<std::int64_t>(keepFrom_ - bufferOffset_, 0, static_cast<std::int64_t>(size_)));
  }
  if (keepUnread) from = std::min(from, pos_);
  const std::size_t kept = size_ - from;
  if (kept != 0 && size_ + kChunkSize <= buffer_.capacity()) {
    // The next chunk fits after what is kept: nothing moves.
    from = 0;
  } else if (kept != 0) {
    std::memmove(buffer_.data(), buffer_.data() + from, kept);
  }
  bufferOffset_ += static_cast<std::int64_t>(from);
  pos_ -= from;
  size_ -= from;
  if (!file_) {
    atEnd_ = true;
    return false;
  }
  if (buffer_.size() < size_ + kChunkSize) buffer_.resize(size_ + kChunkSize);
  data_ = buffer_.data();  // after the caller's bytes, if there were any
  const std::size_t n = file_->ReadAt(bufferOffset_ + static_cast<std::int64_t>(size_),
                                      buffer_.data() + size_, kChunkSize);
  size_ += n;
  if (n == 0) {
    atEnd_ = true;
    return false;
  }
  return true;
}

void ByteWindow::KeepFrom(std::int64_t offset) {
  assert(offset < 0 || (offset >= bufferOffset_ && offset <= Offset()));
  keepFrom_ = offset;
  keptLost_ = false;
  // Room for a site of a few hundred samples besides several chunks, read
  // one after another behind what is kept, so the kept bytes seldom move.
  if (buffer_.capacity() < kKeptRoom) {
    const bool inBuffer = data_ == buffer_.data();
    buffer_.reserve(kKeptRoom);
    if (inBuffer) data_ = buffer_.data();
  }
}

}  // namespace tensavg
