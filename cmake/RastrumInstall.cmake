# What `cmake --install` puts in place:
#   lib/librastrum.a                    the image library (platform, foundation, pixel
#                                       container, image input/output, codecs) in one archive
#   include/rastrum/*.h                 its public headers
#   lib/cmake/Rastrum/RastrumConfig*.cmake   find_package(Rastrum): target Rastrum::rastrum
#   lib/pkgconfig/rastrum.pc            pkg-config --cflags --libs --static rastrum
#   bin/rastrum-painter                 the painter, with its .desktop file, icon and help texts
#   bin/rastrum                         the command-line program (load, convert, video frames)
#   lib/rastrum/*.so                    our modules (12-bit JPEG decoder, video, the HEIF, WebP,
#                                       JPEG XR, DXT block, JPEG 2000 and camera RAW libraries),
#                                       opened at first use (platform/ownmodules.h)
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(RS_INSTALLED_LIBS rs_codecs rs_io rs_bitmap rs_foundation rs_platform)
set(RS_INSTALLED_HEADER_DIRS platform foundation bitmap io codecs)

# One archive of the libraries' objects (the order of the libraries does not matter inside).
set(_mri "CREATE ${CMAKE_CURRENT_BINARY_DIR}/librastrum.a\n")
foreach(_lib ${RS_INSTALLED_LIBS})
  string(APPEND _mri "ADDLIB $<TARGET_FILE:${_lib}>\n")
endforeach()
string(APPEND _mri "SAVE\nEND\n")
file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/rastrum_archive.mri CONTENT "${_mri}")
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/librastrum.a
  COMMAND ${CMAKE_COMMAND} -E rm -f ${CMAKE_CURRENT_BINARY_DIR}/librastrum.a
  COMMAND ${CMAKE_AR} -M < ${CMAKE_CURRENT_BINARY_DIR}/rastrum_archive.mri
  DEPENDS ${RS_INSTALLED_LIBS} ${CMAKE_CURRENT_BINARY_DIR}/rastrum_archive.mri
  COMMENT "Archiving librastrum.a" VERBATIM)
add_custom_target(rastrum_archive ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/librastrum.a)

install(FILES ${CMAKE_CURRENT_BINARY_DIR}/librastrum.a DESTINATION ${CMAKE_INSTALL_LIBDIR})
foreach(_dir ${RS_INSTALLED_HEADER_DIRS})
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/${_dir}/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/rastrum
    FILES_MATCHING PATTERN "*.h" PATTERN "*_p.h" EXCLUDE)
endforeach()

# The link line the library needs: the system libraries the folders recorded, then threads.
get_property(_link GLOBAL PROPERTY RS_EXPORT_LINK_LIBS)
list(REMOVE_DUPLICATES _link)
list(APPEND _link -pthread)
set(RS_LINK_LIBS_CMAKE "${_link}")
list(JOIN _link " " RS_LINK_LIBS_PC)

set(RS_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Rastrum)
configure_file(${CMAKE_SOURCE_DIR}/cmake/RastrumConfig.cmake.in ${CMAKE_CURRENT_BINARY_DIR}/RastrumConfig.cmake @ONLY)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/RastrumConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/RastrumConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/RastrumConfigVersion.cmake
  DESTINATION ${RS_CMAKE_DIR})
configure_file(${CMAKE_SOURCE_DIR}/cmake/rastrum.pc.in ${CMAKE_CURRENT_BINARY_DIR}/rastrum.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/rastrum.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# Our modules (every rs_add_own_module), where the library looks for them after install.
get_property(_modules GLOBAL PROPERTY RS_OWN_MODULES)
install(TARGETS ${_modules} LIBRARY DESTINATION ${RS_OWN_MODULE_INSTALL_DIR})

# The painter and the command-line program; both find the modules above relative to <bindir>.
install(TARGETS rastrum-painter rastrum RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/app/rastrum-painter.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/app/rastrum-painter.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES "${CMAKE_SOURCE_DIR}/app/data/Rastrum Painter Help.rtf"
  "${CMAKE_SOURCE_DIR}/app/data/Rastrum Painter Features.rtf"
  DESTINATION ${CMAKE_INSTALL_DATADIR}/rastrum-painter)
