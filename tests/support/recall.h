// How much of a line the recogniser read: the measure the recognition quality rule is stated in.
#pragma once

#include <string>

namespace kemu::testing {

// The text's Unicode scalars, blanks left out.
std::u32string scalarsWithoutBlanks(const std::string& text);
// Share of the truth's characters (blanks aside) found in order in the recognised text.
double recall(const std::string& truth, const std::string& got);

}  // namespace kemu::testing
