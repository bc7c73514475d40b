// The double-quoted, escaped form of a text used wherever a message quotes.
#ifndef TALLYFOX_TEXT_QUOTE_H_
#define TALLYFOX_TEXT_QUOTE_H_

#include <string>
#include <string_view>

namespace text {

// Double quotes around s; inside, \" and \\ escaped, printable characters
// as they are, \a \b \f \n \r \t \v, other control characters and DEL and
// every byte of invalid UTF-8 as \xhh, other non-printable characters as
// \uhhhh (\Uhhhhhhhh above U+FFFF).
std::string Quote(std::string_view s);

// The same escapes between single quotes, for one character (used by
// "unknown shorthand flag: 't' in -t"); \' is escaped instead of \".
std::string QuoteRune(std::string_view one_char);

// Back-quoted when that is safe (no back-quote, no control character other
// than tab, valid UTF-8), otherwise Quote(s).
std::string QuoteBackquoted(std::string_view s);

}  // namespace text

#endif  // TALLYFOX_TEXT_QUOTE_H_
