#include "vismaparse/mapped.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

namespace vismaparse {
namespace {

// The guarded range [begin, end) (whole pages) and what the handler found,
// shared with the signal handler: lock-free atomics and a sig_atomic_t are
// what a handler may touch.
std::atomic<std::uintptr_t> g_begin{0};
std::atomic<std::uintptr_t> g_end{0};
std::atomic<std::uintptr_t> g_page{4096};
volatile std::sig_atomic_t g_lost = 0;
struct sigaction g_previous {};

void onSigbus(int, siginfo_t* info, void*) {
  const int saved_errno = errno;
  const auto addr = reinterpret_cast<std::uintptr_t>(info->si_addr);
  const std::uintptr_t begin = g_begin.load(std::memory_order_relaxed);
  const std::uintptr_t end = g_end.load(std::memory_order_relaxed);
  // si_code > 0: raised by a fault, not sent by kill or raise.
  if (info->si_code > 0 && addr >= begin && addr < end) {
    // The file lost this page and, being shorter, every later one. Zero
    // pages in their place let the faulting load run again and go on.
    const std::uintptr_t page = addr & ~(g_page.load(std::memory_order_relaxed) - 1);
    void* fixed =
        ::mmap(reinterpret_cast<void*>(page), end - page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (fixed != MAP_FAILED) {
      g_lost = 1;
      errno = saved_errno;
      return;
    }
  }
  // Not ours, or beyond repair: the handler from before takes it. A fault
  // comes again when this handler returns; a sent signal is sent again
  // (it stays blocked, so pending, until the return).
  ::sigaction(SIGBUS, &g_previous, nullptr);
  if (info->si_code <= 0) ::raise(SIGBUS);
  errno = saved_errno;
}

}  // namespace

bool MappedFile::Map(int fd, std::size_t size) {
  if (data_ != nullptr || size == 0 || g_end.load() != 0) return false;
  const long page = ::sysconf(_SC_PAGESIZE);
  if (page <= 0) return false;
  const auto page_size = static_cast<std::size_t>(page);
  std::size_t mapped;
  if (__builtin_add_overflow(size, page_size - 1, &mapped)) return false;
  mapped &= ~(page_size - 1);

  // Pages come in on first touch: a fault maps the cached pages around it
  // too, and sequential advice makes the kernel read ahead further, so the
  // scan starts at once; MAP_POPULATE would map the whole file first.
  void* p = ::mmap(nullptr, mapped, PROT_READ, MAP_PRIVATE, fd, 0);
  if (p == MAP_FAILED) return false;
  ::madvise(p, mapped, MADV_SEQUENTIAL);

  const auto begin = reinterpret_cast<std::uintptr_t>(p);
  g_page.store(page_size);
  g_lost = 0;
  g_begin.store(begin);
  g_end.store(begin + mapped);
  struct sigaction guard {};
  guard.sa_sigaction = onSigbus;
  guard.sa_flags = SA_SIGINFO;
  sigemptyset(&guard.sa_mask);
  if (::sigaction(SIGBUS, &guard, &g_previous) != 0) {
    g_begin.store(0);
    g_end.store(0);
    ::munmap(p, mapped);
    return false;
  }
  data_ = static_cast<const char*>(p);
  size_ = size;
  mapped_ = mapped;
  return true;
}

bool MappedFile::LostPages() const { return data_ != nullptr && g_lost != 0; }

MappedFile::~MappedFile() {
  if (data_ == nullptr) return;
  ::sigaction(SIGBUS, &g_previous, nullptr);
  g_begin.store(0);
  g_end.store(0);
  ::munmap(const_cast<char*>(data_), mapped_);
}

}  // namespace vismaparse
