# What `cmake --install` puts beside the program (installed by app/): the
# manual page, the sample node directory, and the driver library (installed
# by driver/ and platform/) made findable by find_package(qrib) and by
# pkg-config.
include(CMakePackageConfigHelpers)

# The page names the documentation folder as a package installs it; an
# installed page names the one it was really installed to.
file(READ ${PROJECT_SOURCE_DIR}/doc/qrib.1 qrib_man_page)
string(REPLACE "/usr/share/doc/qrib" "${CMAKE_INSTALL_FULL_DOCDIR}" qrib_man_page "${qrib_man_page}")
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/doc/qrib.1 CONTENT "${qrib_man_page}" @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/doc/qrib.1)
install(FILES ${PROJECT_BINARY_DIR}/doc/qrib.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT runtime)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT runtime)
# The launch scripts in examples/bbs keep their execute bits.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
        USE_SOURCE_PERMISSIONS COMPONENT runtime)

set(qrib_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/qrib)
install(EXPORT qribTargets NAMESPACE qrib:: DESTINATION ${qrib_cmake_dir} COMPONENT dev)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/qribConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/qribConfig.cmake INSTALL_DESTINATION ${qrib_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/qribConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/qribConfig.cmake ${PROJECT_BINARY_DIR}/qribConfigVersion.cmake
        DESTINATION ${qrib_cmake_dir} COMPONENT dev)

# The pkg-config file names the prefix; a staged tree is used through
# PKG_CONFIG_SYSROOT_DIR.
configure_file(${PROJECT_SOURCE_DIR}/cmake/qrib.pc.in ${PROJECT_BINARY_DIR}/qrib.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/qrib.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)
