# Cross build for IBM Z (s390x, big-endian) with Debian's cross compiler; see debian-cross.cmake.
# Used by scripts/test-cross s390x.
set(tolvex_cross_triple s390x-linux-gnu)
set(tolvex_cross_processor s390x)
set(tolvex_cross_qemu qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
