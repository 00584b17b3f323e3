// The component's type library: its interfaces with DISPIDs, parameters and help strings, and the class.
// IDispatch, class info and the type-library registration are all served from these descriptions.
#pragma once

#include "platform/com/dispatch.h"

namespace tolvex {

extern const com::library_description tolvex3_library;
extern const com::interface_description itolvex3_description;
extern const com::interface_description itolvex3_metadata_description;
extern const com::interface_description itolvex3_thumbnail_description;
extern const com::interface_description itolvex3_events_description;
extern const com::coclass_description tolvex3_class_description;

} // namespace tolvex
