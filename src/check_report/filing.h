#pragma once

#include "card/refusal.h"
#include "check/record.h"

#include <string>

namespace check_report {

// Refused, saying why, where folder cannot take a file: checked before a check that files
// every run there touches the card.
card::Refusal folderTakesFiles(const std::string& folder);

// Files a run's PDF report and JSON in folder under the name check::fileName gives it,
// or the first of name-2, name-3, ... where either file's name is taken (by anything, a
// link to nothing too); hands back the name, without an ending. Neither file ever takes
// the place of an earlier one, not even of one made under that name meanwhile.
card::OrRefused<std::string> fileInFolder(const std::string& folder,
                                          const check::CheckRecord& record);

} // namespace check_report
