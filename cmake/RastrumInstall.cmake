# What `cmake --install` puts in place:
#   lib/librastrum.a                    the image library (platform, foundation, pixel
#                                       container, image input/output, codecs) in one archive
#   lib/librastrum_<component>.a        every other library of the project, one archive per
#                                       component (RS_COMPONENTS below)
#   include/rastrum/*.h                 the public headers of all of them, rsversion.h and
#                                       rsinstalledmodules.h (the module folder below, written
#                                       by the install step for the prefix it installs to)
#   lib/cmake/Rastrum/RastrumConfig*.cmake   find_package(Rastrum): Rastrum::rastrum (the
#                                       core), Rastrum::<component> for each component (it
#                                       links the components below it), Rastrum::all
#   lib/pkgconfig/rastrum.pc, rastrum-<component>.pc   the same for pkg-config
#   bin/rastrum-painter                 the painter, with its .desktop file, icon and help texts
#   bin/rastrum                         the command-line program (load, convert, video frames)
#   lib/rastrum/*.so                    our modules (12-bit JPEG decoder, video, PDF engine,
#                                       devices, the HEIF, WebP, JPEG XR, DXT block, JPEG 2000,
#                                       camera RAW libraries, metafile players), opened at first
#                                       use (platform/ownmodules.h)
# See docs/decisions/installed-components.md.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The components, lowest first: each is one archive of these libraries and the headers of
# these folders. What a component links (the components it needs and the system libraries)
# is read from its libraries' own link lists at configure time.
set(RS_COMPONENTS rastrum gui pdfwrite layers transitions processing view pdfview formats magick dialogs
    adjustdialogs acquire multiview vector)
set(RS_COMPONENT_rastrum_LIBS rs_codecs rs_io rs_bitmap rs_foundation rs_platform)
set(RS_COMPONENT_rastrum_DIRS platform foundation bitmap io codecs)
# The parts of the core folders that draw, print or capture (Qt).
set(RS_COMPONENT_gui_LIBS rs_io_print rs_io_capture rs_bitmap_gui rs_foundation_gui rs_platform_gui)
set(RS_COMPONENT_pdfwrite_LIBS rs_pdfwrite rs_pdfwrite_records)
set(RS_COMPONENT_pdfwrite_DIRS pdfwrite)
set(RS_COMPONENT_layers_LIBS rs_layers)
set(RS_COMPONENT_layers_DIRS layers)
set(RS_COMPONENT_transitions_LIBS rs_transitions)
set(RS_COMPONENT_transitions_DIRS transitions)
set(RS_COMPONENT_processing_LIBS rs_processing_gui rs_processing)
set(RS_COMPONENT_processing_DIRS processing)
# The view and its tools (the processing component's view commands with them).
set(RS_COMPONENT_view_LIBS rs_processing_view rs_viewtools rs_view)
set(RS_COMPONENT_view_DIRS view viewtools)
set(RS_COMPONENT_pdfview_LIBS rs_pdfview_viewer rs_pdfview_print rs_pdfview)
set(RS_COMPONENT_pdfview_DIRS pdfview)
set(RS_COMPONENT_formats_LIBS rs_formats_view rs_formats_gui rs_formats rs_formats_psd rs_formats_records)
set(RS_COMPONENT_formats_DIRS formats)
# The ImageMagick bridge, apart: it links ImageMagick and librsvg.
set(RS_COMPONENT_magick_LIBS rs_formats_magick)
set(RS_COMPONENT_dialogs_LIBS rs_dialogs)
set(RS_COMPONENT_dialogs_DIRS dialogs)
set(RS_COMPONENT_adjustdialogs_LIBS rs_adjustdialogs)
set(RS_COMPONENT_adjustdialogs_DIRS adjustdialogs)
set(RS_COMPONENT_acquire_LIBS rs_acquire_form rs_acquire)
set(RS_COMPONENT_acquire_DIRS acquire)
set(RS_COMPONENT_multiview_LIBS rs_multiview rs_mdiskcache)
set(RS_COMPONENT_multiview_DIRS multiview)
set(RS_COMPONENT_vector_LIBS rs_vector)
set(RS_COMPONENT_vector_DIRS vector)
foreach(_c ${RS_COMPONENTS})
  foreach(_lib ${RS_COMPONENT_${_c}_LIBS})
    set(RS_LIB_COMPONENT_${_lib} ${_c})
  endforeach()
endforeach()

set(RS_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Rastrum)
set(RS_COMPONENT_TARGETS "")
set(_archives "")
foreach(_c ${RS_COMPONENTS})
  if(_c STREQUAL "rastrum")
    set(_file librastrum.a)
    set(_pc rastrum)
  else()
    set(_file librastrum_${_c}.a)
    set(_pc rastrum-${_c})
  endif()
  # The components this one links and its system libraries, from its libraries' link lists.
  set(_needs "")
  set(_system "")
  foreach(_lib ${RS_COMPONENT_${_c}_LIBS})
    get_target_property(_deps ${_lib} LINK_LIBRARIES)
    foreach(_d ${_deps})
      if(DEFINED RS_LIB_COMPONENT_${_d})
        if(NOT RS_LIB_COMPONENT_${_d} STREQUAL _c)
          list(APPEND _needs ${RS_LIB_COMPONENT_${_d}})
        endif()
      elseif(_d MATCHES "^rs_" AND TARGET ${_d})
        get_target_property(_type ${_d} TYPE)
        if(NOT _type STREQUAL "INTERFACE_LIBRARY")
          message(FATAL_ERROR "${_lib} links ${_d}, which no installed component holds")
        endif()
      endif()
    endforeach()
    get_property(_more GLOBAL PROPERTY RS_LINK_ITEMS_${_lib})
    list(APPEND _system ${_more})
  endforeach()
  list(REMOVE_DUPLICATES _needs)
  list(REMOVE_DUPLICATES _system)
  list(APPEND _system -pthread)
  list(REMOVE_DUPLICATES _system)

  # One archive of the libraries' objects (the order of the libraries does not matter inside).
  set(_mri "CREATE ${CMAKE_CURRENT_BINARY_DIR}/${_file}\n")
  foreach(_lib ${RS_COMPONENT_${_c}_LIBS})
    string(APPEND _mri "ADDLIB $<TARGET_FILE:${_lib}>\n")
  endforeach()
  string(APPEND _mri "SAVE\nEND\n")
  file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${_file}.mri CONTENT "${_mri}")
  add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${_file}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${CMAKE_CURRENT_BINARY_DIR}/${_file}
    COMMAND ${CMAKE_AR} -M < ${CMAKE_CURRENT_BINARY_DIR}/${_file}.mri
    DEPENDS ${RS_COMPONENT_${_c}_LIBS} ${CMAKE_CURRENT_BINARY_DIR}/${_file}.mri
    COMMENT "Archiving ${_file}" VERBATIM)
  list(APPEND _archives ${CMAKE_CURRENT_BINARY_DIR}/${_file})
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${_file} DESTINATION ${CMAKE_INSTALL_LIBDIR})
  foreach(_dir ${RS_COMPONENT_${_c}_DIRS})
    install(DIRECTORY ${CMAKE_SOURCE_DIR}/${_dir}/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/rastrum
      FILES_MATCHING PATTERN "*.h" PATTERN "*_p.h" EXCLUDE PATTERN "res" EXCLUDE)
  endforeach()

  # The imported target of the CMake package and the pkg-config file.
  set(_links "")
  set(_requires "")
  foreach(_n ${_needs})
    list(APPEND _links Rastrum::${_n})
    if(_n STREQUAL "rastrum")
      list(APPEND _requires rastrum)
    else()
      list(APPEND _requires rastrum-${_n})
    endif()
  endforeach()
  list(APPEND _links ${_system})
  string(APPEND RS_COMPONENT_TARGETS
    "if(NOT TARGET Rastrum::${_c})\n"
    "  add_library(Rastrum::${_c} STATIC IMPORTED)\n"
    "  set_target_properties(Rastrum::${_c} PROPERTIES\n"
    "    IMPORTED_LOCATION \"\${_rastrum_prefix}/${CMAKE_INSTALL_LIBDIR}/${_file}\"\n"
    "    INTERFACE_INCLUDE_DIRECTORIES \"\${_rastrum_prefix}/${CMAKE_INSTALL_INCLUDEDIR}/rastrum\"\n"
    "    INTERFACE_COMPILE_FEATURES cxx_std_20\n"
    "    INTERFACE_LINK_LIBRARIES \"${_links}\")\n"
    "endif()\n")
  set(RS_PC_NAME ${_pc})
  set(RS_PC_LIB ${_file})
  string(REGEX REPLACE "^lib(.*)\\.a$" "\\1" RS_PC_LIB ${_file})
  list(JOIN _requires " " RS_PC_REQUIRES)
  list(JOIN _system " " RS_PC_LIBS)
  if(_c STREQUAL "rastrum")
    set(RS_PC_DESCRIPTION "Raster-image library: pixel container, image input/output and codecs")
  else()
    set(RS_PC_DESCRIPTION "Raster-image library: the ${_c} component")
  endif()
  configure_file(${CMAKE_SOURCE_DIR}/cmake/rastrum.pc.in ${CMAKE_CURRENT_BINARY_DIR}/${_pc}.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${_pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()
list(TRANSFORM RS_COMPONENTS PREPEND Rastrum:: OUTPUT_VARIABLE RS_ALL_TARGETS)
add_custom_target(rastrum_archive ALL DEPENDS ${_archives})
install(FILES ${PROJECT_BINARY_DIR}/generated/rsversion.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/rastrum)
# The installed module folder, written into the installed headers by the install step itself
# (the prefix is known only then: `cmake --install --prefix P`).
configure_file(${CMAKE_SOURCE_DIR}/cmake/InstallModuleFolder.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/InstallModuleFolder.cmake @ONLY)
install(SCRIPT ${CMAKE_CURRENT_BINARY_DIR}/InstallModuleFolder.cmake)

configure_file(${CMAKE_SOURCE_DIR}/cmake/RastrumConfig.cmake.in ${CMAKE_CURRENT_BINARY_DIR}/RastrumConfig.cmake @ONLY)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/RastrumConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/RastrumConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/RastrumConfigVersion.cmake
  DESTINATION ${RS_CMAKE_DIR})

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
