// Error values in the style "result plus error, empty on success".
#ifndef TALLYFOX_BASE_ERROR_H_
#define TALLYFOX_BASE_ERROR_H_

#include <optional>
#include <string>
#include <utility>

namespace base {

// An error is its message text; the text alone is what users see.
struct Error {
  std::string Message;
};

// Absent on success.
using MaybeError = std::optional<Error>;

[[nodiscard]] inline MaybeError Fail(std::string message) { return Error{std::move(message)}; }

// A value together with an error. On failure `Value` holds the operation's
// "empty result" (a default-constructed T unless the operation says otherwise).
template <class T>
struct [[nodiscard]] Result {
  T Value{};
  MaybeError Error;

  [[nodiscard]] bool ok() const { return !Error.has_value(); }
};

}  // namespace base

#endif  // TALLYFOX_BASE_ERROR_H_
