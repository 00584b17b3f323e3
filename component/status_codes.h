// The one place where the engine's statuses become the component's result codes; every method that returns
// one of them passes the session's status through here.
#pragma once

#include "engine/core/status.h"
#include "tolvex3/types.h"

namespace tolvex {

HRESULT result_code(status outcome);

} // namespace tolvex
