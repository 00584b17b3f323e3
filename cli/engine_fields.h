// The engine's fields by their own names, as the info command shows them: everything an identified or
// decoded file is, except the sample buffers and the large tables.
#pragma once

#include "cli/structured_value.h"
#include "engine/core/engine.h"

namespace tolvex::cli {

// Identity, geometry, raw-data layout, colour, levels, rendering options, thumbnail and the routine slots
// (by routine name, null when empty), in the order the engine declares them. Left out: the file stream,
// raw_image, image, meta_buffer, tone_curve, histogram, foveon_tree, tiff_ifds, ifd_records, and the
// decoders' scratch state (bit readers, key stream, code lists).
member_list engine_fields(const c_tolvex_core& e);

} // namespace tolvex::cli
