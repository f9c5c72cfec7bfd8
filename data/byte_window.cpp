#include "data/byte_window.h"

#include <cstring>
#include <utility>

namespace tensavg {

namespace {

constexpr std::size_t kChunkSize = 16 * 1024;
constexpr std::size_t kKeptRoom = 4 * kChunkSize;

}  // namespace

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
  if (kept != 0) std::memmove(buffer_.data(), buffer_.data() + from, kept);
  bufferOffset_ += static_cast<std::int64_t>(from);
  pos_ -= from;
  size_ = kept;
  if (!file_) {
    atEnd_ = true;
    return false;
  }
  if (buffer_.size() < kept + kChunkSize) buffer_.resize(kept + kChunkSize);
  data_ = buffer_.data();  // after the caller's bytes, if there were any
  const std::size_t n = file_->ReadAt(bufferOffset_ + static_cast<std::int64_t>(kept),
                                      buffer_.data() + kept, kChunkSize);
  size_ = kept + n;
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
  // Room for a site of a few hundred samples besides the chunk being read,
  // so the buffer seldom has to move.
  if (buffer_.capacity() < kKeptRoom) {
    const bool inBuffer = data_ == buffer_.data();
    buffer_.reserve(kKeptRoom);
    if (inBuffer) data_ = buffer_.data();
  }
}

}  // namespace tensavg
