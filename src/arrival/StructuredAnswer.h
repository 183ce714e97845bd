#pragma once

#include "service/QuimoResponse.h"

namespace quimo {

// The structured form of a hotkey answer as the banner draws it: the
// service's decoded answer, with its presentation, file lists and chips.
struct StructuredAnswer {
    QuimoResponse response;
};

} // namespace quimo
