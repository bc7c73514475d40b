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

// Back-quoted unless s holds a back-quote or a control character other
// than tab (C0, DEL, or C1 U+0080..U+009F), in which case Quote(s). Broken
// UTF-8 and U+FEFF are no control characters: they stay as they are.
std::string QuoteBackquoted(std::string_view s);

}  // namespace text

#endif  // TALLYFOX_TEXT_QUOTE_H_
