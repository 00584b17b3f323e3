# What `cmake --install` puts where: the command in bin/, versioned libraries in the library folder, the public
# headers and the C interface's pkg-config file (desktop/ installs its own faces). Every path inside an installed
# file is relative, so an install runs from any prefix.

# Run paths: programs find the libraries from bin/, libraries find each other beside themselves.
file(RELATIVE_PATH tolvex_bin_to_lib ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
set(tolvex_programs tolvex)
set(tolvex_link_libraries tolvex_capi tolvex_platform_com)
set(tolvex_servers tolvex3 tolvex3frame)
set_target_properties(${tolvex_programs} PROPERTIES INSTALL_RPATH "$ORIGIN/${tolvex_bin_to_lib}")
# The C interface links no library of ours, so it has no run path to set.
set_target_properties(tolvex_platform_com ${tolvex_servers} PROPERTIES INSTALL_RPATH "$ORIGIN")

install(TARGETS ${tolvex_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Hosts link the runtime and the C interface by their plain names; the servers are loaded by versioned name.
install(TARGETS ${tolvex_link_libraries} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS ${tolvex_servers} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_SKIP)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/tolvex3 DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# The pkg-config file finds the prefix from its own folder, so it too holds for any prefix.
file(RELATIVE_PATH tolvex_pc_to_prefix ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
configure_file(${CMAKE_CURRENT_LIST_DIR}/tolvex3.pc.in ${PROJECT_BINARY_DIR}/tolvex3.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tolvex3.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
