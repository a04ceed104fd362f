# What `cmake --install` puts beside the program (installed by app/): the
# manual page, the sample node directory, and the driver library (installed
# by driver/ and platform/) made findable by find_package(qrib) and by
# pkg-config.
include(CMakePackageConfigHelpers)

# The page names the documentation folder as a package installs it; an
# installed page names the one it was really installed to, under the prefix
# of the install (`cmake --install --prefix P` included), so the page is
# written when it is installed.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/doc/qrib.1)
if(IS_ABSOLUTE "${CMAKE_INSTALL_DOCDIR}")
  set(qrib_page_docdir "${CMAKE_INSTALL_DOCDIR}")
else()
  set(qrib_page_docdir "\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DOCDIR}")
endif()
install(CODE "
  file(READ \"${PROJECT_SOURCE_DIR}/doc/qrib.1\" qrib_man_page)
  string(REPLACE \"/usr/share/doc/qrib\" \"${qrib_page_docdir}\" qrib_man_page \"\${qrib_man_page}\")
  file(WRITE \"${PROJECT_BINARY_DIR}/doc/qrib.1\" \"\${qrib_man_page}\")" COMPONENT runtime)
install(FILES ${PROJECT_BINARY_DIR}/doc/qrib.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT runtime)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR}
        COMPONENT runtime)
# The pages the README links to, beside it (doc/README.md is the source
# folder's own).
install(DIRECTORY ${PROJECT_SOURCE_DIR}/doc/ DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT runtime
        FILES_MATCHING PATTERN "*.md" PATTERN "README.md" EXCLUDE)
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

# The pkg-config file finds the prefix from where it lies (${pcfiledir}), so
# it is right after `cmake --install --prefix P` of any build, under DESTDIR
# and in a package alike.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(QRIB_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(QRIB_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
else()
  file(RELATIVE_PATH qrib_pc_up "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
  string(REGEX REPLACE "/$" "" qrib_pc_up "${qrib_pc_up}")
  set(QRIB_PC_PREFIX "\${pcfiledir}/${qrib_pc_up}")
  set(QRIB_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
if(IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(QRIB_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
else()
  set(QRIB_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/qrib.pc.in ${PROJECT_BINARY_DIR}/qrib.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/qrib.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)
