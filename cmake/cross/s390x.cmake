# Cross build for IBM Z (s390x, big-endian) with Debian's cross compiler; see debian-cross.cmake.
# Used by scripts/test-cross s390x.
set(tolvex_cross_triple s390x-linux-gnu)
set(tolvex_cross_processor s390x)
set(tolvex_cross_qemu qemu-s390x)
# GCC 12.2 for s390x restores r6, its fifth argument register, before some sibling calls that pass an
# argument in it, so the callee receives garbage (seen with a std::optional argument); no sibling calls.
set(tolvex_cross_flags -fno-optimize-sibling-calls)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
