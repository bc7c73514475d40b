// The text of the outlay report.
#ifndef TALLYFOX_CMD_PRINT_H_
#define TALLYFOX_CMD_PRINT_H_

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "process/process.h"

namespace cmd {

// Appends hundredths as whole units, a point and two digits: 150 gives
// 1.50, 7 gives 0.07; a negative amount gets a minus sign before its
// absolute value: -350 gives -3.50, -5 gives -0.05.
void AppendAmount(std::string& out, int64_t hundredths);

// One unit's block: the heading, then per fault its head, what is left on
// either side, its contributors when there are any and an empty line; one
// more empty line ends the block. It goes to `write` in pieces of some
// tens of kilobytes, so a huge description or list is never copied whole.
void WriteUnitBlock(std::string_view unit, std::span<const process::FaultyOutlay> faults,
                    const std::function<void(std::string_view)>& write);

// Room for the pieces of WriteUnitBlock. Writing blocks through a buffer
// made by this takes no memory, so a report can take all it needs before
// it writes its first byte.
std::string UnitBlockBuffer();

// WriteUnitBlock assembling its pieces in `buffer`, made by
// UnitBlockBuffer; what it holds before is lost.
void WriteUnitBlock(std::string_view unit, std::span<const process::FaultyOutlay> faults, std::string& buffer,
                    const std::function<void(std::string_view)>& write);

// The same block appended to `out`.
void AppendUnitBlock(std::string& out, std::string_view unit, const std::vector<process::FaultyOutlay>& faults);

}  // namespace cmd

#endif  // TALLYFOX_CMD_PRINT_H_
