# The part of a Debian cross build that every target shares: the distribution's cross compiler with its own
# C library, the target's library packages unpacked into TOLVEX_CROSS_SYSROOT, programs run under qemu-user.
# The per-target files beside this one set tolvex_cross_triple, tolvex_cross_processor, tolvex_cross_qemu and
# any tolvex_cross_flags the target's compiler needs.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${tolvex_cross_processor})
set(CMAKE_LIBRARY_ARCHITECTURE ${tolvex_cross_triple})
set(CMAKE_C_COMPILER ${tolvex_cross_triple}-gcc)
set(CMAKE_CXX_COMPILER ${tolvex_cross_triple}-g++)

if(NOT TOLVEX_CROSS_SYSROOT)
  message(FATAL_ERROR "TOLVEX_CROSS_SYSROOT names the folder the target's packages are unpacked into (scripts/test-cross)")
endif()
# The compiler checks CMake runs in their own projects need the folder too.
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TOLVEX_CROSS_SYSROOT)

set(root ${TOLVEX_CROSS_SYSROOT})
set(triple ${tolvex_cross_triple})
set(library_dirs ${root}/usr/lib/${triple} ${root}/lib/${triple})

# The unpacked packages hold no C library, so the compiler keeps its own: their folders are added to the
# search, not put in place of it.
set(CMAKE_FIND_ROOT_PATH ${root} /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(search "${tolvex_cross_flags} -isystem ${root}/usr/include/${triple} -isystem ${root}/usr/include")
set(CMAKE_C_FLAGS_INIT "${search}")
set(CMAKE_CXX_FLAGS_INIT "${search}")
set(link "")
foreach(dir ${library_dirs})
  string(APPEND link " -L${dir} -Wl,-rpath-link,${dir}")
endforeach()
set(CMAKE_EXE_LINKER_FLAGS_INIT "${link}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${link}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${link}")

set(ENV{PKG_CONFIG_LIBDIR} "${root}/usr/lib/${triple}/pkgconfig:${root}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${root}")

# Test programs, test discovery and the programs tests start all run through this. No binfmt handler is
# needed: the target's loader is found under the cross compiler's folder, the unpacked libraries through
# the library path given to the emulated program alone.
string(REPLACE ";" ":" library_path "${library_dirs}")
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/${tolvex_cross_qemu};-L;/usr/${triple};-E;LD_LIBRARY_PATH=${library_path})
