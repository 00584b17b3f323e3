# Cross build for 64-bit ARM (aarch64, little-endian) with Debian's cross compiler; see debian-cross.cmake.
# Used by scripts/test-cross arm64.
set(tolvex_cross_triple aarch64-linux-gnu)
set(tolvex_cross_processor aarch64)
set(tolvex_cross_qemu qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
