#include "cli/fd_output.h"

#include <algorithm>
#include <cstring>

#include "base/write_all.h"

namespace cli {
namespace {

// Keeps every in-buffer count within what pbump takes.
constexpr std::size_t kMaxCapacity = std::size_t{1} << 30;

}  // namespace

FdOutput::FdOutput(int fd, std::size_t capacity)
    : fd_(fd), buffer_(std::clamp<std::size_t>(capacity, 1, kMaxCapacity)) {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

// A failure here stays in Failure() for whoever still asks.
FdOutput::~FdOutput() { static_cast<void>(drain()); }

bool FdOutput::writeAll(const char* data, std::size_t size) {
  if (failure_ == 0) failure_ = base::WriteAll(fd_, data, size);
  if (failure_ == 0) return true;
  // No room from now on, so that every later character comes to overflow
  // and is refused there.
  setp(nullptr, nullptr);
  return false;
}

bool FdOutput::drain() {
  const auto pending = static_cast<std::size_t>(pptr() - pbase());
  const bool ok = writeAll(pbase(), pending);
  // Written or dropped (writeAll has emptied the put area): either way the
  // bytes are not tried again.
  if (ok) setp(buffer_.data(), buffer_.data() + buffer_.size());
  return ok;
}

FdOutput::int_type FdOutput::overflow(int_type c) {
  if (!drain()) return traits_type::eof();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

std::streamsize FdOutput::xsputn(const char* s, std::streamsize n) {
  if (n <= 0) return 0;
  if (failure_ != 0) return 0;
  const auto size = static_cast<std::size_t>(n);
  if (size > static_cast<std::size_t>(epptr() - pptr())) {
    if (!drain()) return 0;
    // A piece larger than the whole buffer goes out directly.
    if (size >= buffer_.size()) return writeAll(s, size) ? n : 0;
  }
  std::memcpy(pptr(), s, size);
  pbump(static_cast<int>(size));
  return n;
}

int FdOutput::sync() { return drain() ? 0 : -1; }

}  // namespace cli
