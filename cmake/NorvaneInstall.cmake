# What `cmake --install` puts into the prefix: the header, the library, a
# CMake package that gives norvane::norvane to find_package(norvane CONFIG),
# and norvane.pc for pkg-config. On Windows norvane.dll goes to bin/, beside
# cname.exe and the debug files of both, and its import library and
# norvane.def to lib/.
include(CMakePackageConfigHelpers)

set(NORVANE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/norvane)

install(TARGETS norvane EXPORT norvaneTargets
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(FILES ${PROJECT_SOURCE_DIR}/dll/norvane/norvane.h
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
if(WIN32)
    install(FILES ${PROJECT_SOURCE_DIR}/dll/norvane/norvane.def
        DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
endif()

install(EXPORT norvaneTargets NAMESPACE norvane::
    DESTINATION ${NORVANE_PACKAGE_DIR} COMPONENT development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/norvaneConfig.cmake.in
    ${PROJECT_BINARY_DIR}/norvaneConfig.cmake
    INSTALL_DESTINATION ${NORVANE_PACKAGE_DIR})
# The version file also refuses a consumer whose pointer size differs.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/norvaneConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/norvaneConfig.cmake ${PROJECT_BINARY_DIR}/norvaneConfigVersion.cmake
    DESTINATION ${NORVANE_PACKAGE_DIR} COMPONENT development)

# norvane.pc finds the prefix from its own place, so the installed tree
# works wherever `cmake --install --prefix` put it or it was moved to.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
    set(NORVANE_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
    set(NORVANE_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
else()
    file(RELATIVE_PATH up "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
    string(REGEX REPLACE "/$" "" up "${up}")
    set(NORVANE_PC_PREFIX "\${pcfiledir}/${up}")
    set(NORVANE_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
if(IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
    set(NORVANE_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
else()
    set(NORVANE_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/norvane.pc.in ${PROJECT_BINARY_DIR}/norvane.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/norvane.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
