# Install rules: the library and its headers, the tildefmt tool, the manual
# page, a CMake package (find_package(tildefmt CONFIG) -> tildefmt::tildefmt)
# and a pkg-config file. Both package files are relocatable, so
# `cmake --install build --prefix DIR` works for any DIR.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(tildefmt_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/tildefmt)

install(TARGETS tildefmt EXPORT tildefmtTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS tildefmt_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY include/tildefmt DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} FILES_MATCHING PATTERN "*.hpp")
install(FILES docs/tildefmt.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md LICENSE CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The guides and the cookbook with the files its recipes read, in docs/ as
# in the sources, where the README's links find them; links to files that
# are not installed are then made plain text.
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs FILES_MATCHING PATTERN "*.md")
install(DIRECTORY docs/cookbook DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
if(IS_ABSOLUTE "${CMAKE_INSTALL_DOCDIR}")
  install(CODE "set(tildefmt_doc_dir \"\$ENV{DESTDIR}${CMAKE_INSTALL_DOCDIR}\")")
else()
  install(CODE "set(tildefmt_doc_dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DOCDIR}\")")
endif()
install(SCRIPT cmake/install_doc_links.cmake)

install(EXPORT tildefmtTargets NAMESPACE tildefmt:: DESTINATION ${tildefmt_cmake_dir})
configure_package_config_file(cmake/tildefmtConfig.cmake.in ${PROJECT_BINARY_DIR}/tildefmtConfig.cmake
                              INSTALL_DESTINATION ${tildefmt_cmake_dir})
# 0.x releases may break the interface at every minor version.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/tildefmtConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/tildefmtConfig.cmake ${PROJECT_BINARY_DIR}/tildefmtConfigVersion.cmake
        DESTINATION ${tildefmt_cmake_dir})

# A static library needs its dependencies on every link line, a shared one
# only at its own.
if(BUILD_SHARED_LIBS)
  set(TILDEFMT_PC_REQUIRES_FIELD "Requires.private")
else()
  set(TILDEFMT_PC_REQUIRES_FIELD "Requires")
endif()
file(RELATIVE_PATH TILDEFMT_PC_PREFIX_FROM_PCDIR "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
string(REGEX REPLACE "/$" "" TILDEFMT_PC_PREFIX_FROM_PCDIR "${TILDEFMT_PC_PREFIX_FROM_PCDIR}")
configure_file(cmake/tildefmt.pc.in ${PROJECT_BINARY_DIR}/tildefmt.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tildefmt.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
