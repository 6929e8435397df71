# Shared build settings and helpers of the Rastrum libraries.

set(RS_WARNINGS -Wall -Wextra -Wno-unused-parameter)
# g++ 12 reports -Wrestrict false positives inside std::string when optimising
# ("literal" + string, insert at 0); the known compiler fault, not our code.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND RS_WARNINGS -Wno-restrict)
endif()

# Debug information of the sanitizer builds: line tables (-g1) keep every sanitizer report's
# stack with files and lines, at a fraction of the compile and link time of full -g.
set(RS_SAN_DEBUG_INFO "-g1" CACHE STRING "Debug-information flag of the sanitizer builds (empty: the build type's)")
if((RS_SANITIZE OR RS_TSAN OR RS_FUZZ) AND RS_SAN_DEBUG_INFO)
  # After the build type's -g on the command line, so this level wins.
  add_compile_options(${RS_SAN_DEBUG_INFO})
endif()

# A faster linker when the system has one (mold, else lld); the GNU linker otherwise.
# Linking the sanitizer programs was a sixth of the CI build.
set(RS_LINKER "auto" CACHE STRING "Linker: auto (mold, lld, else the default), mold, lld, bfd or default")
if(RS_LINKER STREQUAL "auto")
  find_program(RS_MOLD mold)
  find_program(RS_LLD ld.lld)
  if(RS_MOLD)
    set(_rs_linker mold)
  elseif(RS_LLD)
    set(_rs_linker lld)
  endif()
elseif(NOT RS_LINKER STREQUAL "default")
  set(_rs_linker ${RS_LINKER})
endif()
if(_rs_linker)
  include(CheckCXXSourceCompiles)
  set(CMAKE_REQUIRED_LINK_OPTIONS -fuse-ld=${_rs_linker})
  check_cxx_source_compiles("int main() { return 0; }" RS_HAVE_LD_${_rs_linker})
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  if(RS_HAVE_LD_${_rs_linker})
    add_link_options(-fuse-ld=${_rs_linker})
  endif()
endif()
# A program records only the shared libraries it really calls: a tool that converts a file
# does not load the drawing, printing or transfer libraries because a library below it could.
add_link_options(LINKER:--as-needed)

if(RS_SANITIZE)
  set(RS_SAN_FLAGS -fsanitize=address,undefined,leak -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_compile_options(${RS_SAN_FLAGS})
  add_link_options(${RS_SAN_FLAGS})
elseif(RS_FUZZ)
  # Coverage for libFuzzer in every library, with the memory and behaviour checks.
  set(RS_SAN_FLAGS -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_compile_options(${RS_SAN_FLAGS})
  add_link_options(-fsanitize=address,undefined)
elseif(RS_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# Our own modules (shared objects a program opens at first use, platform/ownmodules.h) are
# built into this folder, which the platform library searches first for a program that runs
# from the build's folder, and never for any other program.
set(RS_OWN_MODULE_DIR ${PROJECT_BINARY_DIR}/modules)
# `cmake --install` puts them in <libdir>/rastrum of the prefix (cmake/RastrumInstall.cmake).
# The library looks there relative to the running program (a program installed into the
# prefix's <bindir> finds them wherever the prefix was put), and at the configured prefix.
include(GNUInstallDirs)
set(RS_OWN_MODULE_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/rastrum)
file(RELATIVE_PATH RS_OWN_MODULE_FROM_PROGRAM ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_FULL_LIBDIR}/rastrum)

# Optimisation level of the libraries in the ASan/UBSan/LSan build, after the build type's:
# -Og compiles the largest library batch 29 % faster than -O1 (which is a quarter faster than
# -O2), and the library-heavy suites run 11 % longer (empty: the build type's own). See
# docs/decisions/sanitizer-build-shape.md.
set(RS_SAN_LIB_OPT "-Og" CACHE STRING "Optimisation flag of the libraries in the sanitizer build (empty: the build type's)")
# Behaviour checks the libraries of that build leave out (empty: none). The same five the test
# files leave out (tests/CMakeLists.txt): a quarter of a library batch's compile time (six
# batches: 175 CPU-seconds with every check, 134 without the five, 142 without the behaviour
# sanitizer at all). A null or wild access still stops under the address sanitizer; the
# libFuzzer build keeps every check over the readers of outside bytes. See
# docs/decisions/sanitizer-build-shape.md.
set(RS_SAN_LIB_TRIM "vptr,null,alignment,pointer-overflow,object-size" CACHE STRING
    "Behaviour checks the libraries of the sanitizer build leave out (empty: none)")

# Library files compile in batches (CMake unity build) of this many: the system and our own
# headers are parsed and instantiated once per batch instead of once per file. 0 compiles each
# file alone (the normal build; it must keep building too). A file that cannot share a batch is
# listed in its folder's NO_UNITY (see docs/decisions/unity-batches-and-file-local-names.md).
set(RS_LIB_UNITY "16" CACHE STRING "Compile each library's files in batches of this many (0: one by one)")

# rs_unity_batches(<target> <at most> [<files>...]): the target's files in unity batches of at most
# this many, as even as they go (68 files at most 32 a batch: three of 23, not 32, 32 and 4), so
# that no batch is a small one paying the headers for a few files and no batch holds up the end
# of a build on two cores. The files are those the batches take (NO_UNITY ones left out). Used
# for the test binaries, the fuzz replays and the benchmark check (tests/, bench/).
function(rs_unity_batches target limit)
  list(LENGTH ARGN _n)
  set(_size ${limit})
  if(_n GREATER limit)
    math(EXPR _batches "(${_n} + ${limit} - 1) / ${limit}")
    math(EXPR _size "(${_n} + ${_batches} - 1) / ${_batches}")
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${_size})
endfunction()

# rs_add_library(<name> [DEPS <targets>...] [PRIVATE_DEPS <targets>...])
# One static library per folder: every .cpp of the calling folder belongs to it.
# The folder itself is the include root of its headers (#include "rsdefs.h").
# SOURCES <files> takes the library's .cpp files from the list instead of the whole folder,
# EXCLUDE <files> leaves files of the folder out (a folder split into two libraries).
# NO_UNITY <files> compiles these files alone, outside the library's unity batches.
function(rs_add_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;SOURCES;EXCLUDE;NO_UNITY" ${ARGN})
  if(ARG_SOURCES)
    list(TRANSFORM ARG_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE _srcs)
  else()
    file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  foreach(_x ${ARG_EXCLUDE})
    list(REMOVE_ITEM _srcs ${CMAKE_CURRENT_SOURCE_DIR}/${_x})
  endforeach()
  file(GLOB _hdrs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT _srcs)
    # A folder with headers only so far.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS} Threads::Threads)
    return()
  endif()
  add_library(${name} STATIC ${_srcs} ${_hdrs})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${RS_WARNINGS})
  if(RS_SANITIZE AND RS_SAN_LIB_OPT)
    target_compile_options(${name} PRIVATE ${RS_SAN_LIB_OPT})
  endif()
  if(RS_SANITIZE AND RS_SAN_LIB_TRIM)
    target_compile_options(${name} PRIVATE -fno-sanitize=${RS_SAN_LIB_TRIM})
  endif()
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} Threads::Threads PRIVATE ${ARG_PRIVATE_DEPS})
  # Its system libraries, resolved at the end of the folder (where the folder's imported
  # targets are seen) for the install rules.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL rs_record_link_items [[${name}]])")
  if(RS_LIB_UNITY)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${RS_LIB_UNITY})
    # A batch includes the files as if they were headers: a type that holds a file-local type
    # is then reported as a header type with internal linkage, which it is not.
    target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    foreach(_x ${ARG_NO_UNITY})
      set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/${_x} TARGET_DIRECTORY ${name}
                                  PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endforeach()
  endif()
endfunction()

# rs_add_own_module(<target> <file name without .so> SOURCES <files> LIBS <libraries>)
# A module of our own (platform/ownmodules.h): a shared object, built into the build's module
# folder, that alone links LIBS and exports only its C entry (hidden visibility otherwise).
# The module is recorded in the global property RS_OWN_MODULES, which the install rules put in
# <libdir>/rastrum (cmake/RastrumInstall.cmake). A library whose code opens the module lists it
# with add_dependencies, so every program that links the library finds it built.
function(rs_add_own_module target file)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${target} MODULE ${ARG_SOURCES})
  target_compile_options(${target} PRIVATE ${RS_WARNINGS})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS})
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${file} LIBRARY_OUTPUT_DIRECTORY
                        ${RS_OWN_MODULE_DIR} C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden)
  set_property(GLOBAL APPEND PROPERTY RS_OWN_MODULES ${target})
  # A module is loaded only when neither it nor its folder may be written by others
  # (platform/trustedfile.h): so it is whatever umask the build runs with.
  add_custom_command(TARGET ${target} POST_BUILD COMMAND chmod go-w $<TARGET_FILE:${target}> ${RS_OWN_MODULE_DIR}
                     VERBATIM)
endfunction()

# rs_light_program(<target>): a command-line program that reads, processes and writes images.
# Outside the sanitizer builds it carries the C++ runtime inside (-static-libstdc++,
# -static-libgcc): binding libstdc++'s two megabytes at every start was a fifth of the start
# of such a program, which is most of a small conversion.
function(rs_light_program target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT RS_SANITIZE AND NOT RS_TSAN AND NOT RS_FUZZ)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
  # Only the code and data the program reaches: half the size, and half the type information
  # and virtual tables the loader relocates (a copied page each) at every start.
  target_link_options(${target} PRIVATE LINKER:--gc-sections)
  if(RS_RELR AND RS_PACKED_RELOCS)
    # The GNU linker also places the start's functions side by side (below).
    target_link_options(${target} PRIVATE ${RS_PACKED_RELOCS_FLAGS} LINKER:-T,${RS_STARTUP_ORDER_SCRIPT})
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${RS_STARTUP_ORDER_SCRIPT})
  endif()
endfunction()

# The start's code side by side. A page of code costs its fault at the first call, and the
# functions a light program runs from its start to its exit on a small conversion (about 200 KB
# of code: the start chain, every format's registration, a reader and a writer) lay across
# the whole program, one or two in each 64 KB the kernel maps at a fault. Outside the sanitizer
# builds every function and object gets a section of its own (-ffunction-sections,
# -fdata-sections: the light programs also drop what they never reach); the light programs'
# link (GNU linker) then gathers the functions named in cmake/startup-order.txt, and the static
# constructors, ahead of the rest of the code, through a script that only adds to the
# linker's own (INSERT). scripts/startup_order.sh writes the list from a run of the programs;
# a name the code no longer has only loses its place.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT RS_SANITIZE AND NOT RS_TSAN AND NOT RS_FUZZ)
  add_compile_options(-ffunction-sections -fdata-sections)
endif()
set(RS_STARTUP_ORDER_SCRIPT ${PROJECT_BINARY_DIR}/startup-order.ld)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/startup-order.txt)
file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/startup-order.txt _rs_start_fns REGEX "^[A-Za-z0-9_.]+$")
set(_rs_ld "/* Written by cmake/Rastrum.cmake from cmake/startup-order.txt. */\nSECTIONS\n{\n  .text.rs_start :\n  {\n")
string(APPEND _rs_ld "    *(.text.startup .text.startup.*)\n")
foreach(_fn ${_rs_start_fns})
  string(APPEND _rs_ld "    *(.text.${_fn})\n")
endforeach()
string(APPEND _rs_ld "  }\n}\nINSERT BEFORE .text;\n")
file(CONFIGURE OUTPUT ${RS_STARTUP_ORDER_SCRIPT} CONTENT "${_rs_ld}" @ONLY)

# Packed relative relocations (DT_RELR) for the light programs: the loader reads a bitmap of
# the places to relocate instead of 13,000 24-byte entries (314 KB of .rela.dyn), a tenth of
# those programs' start. mold writes DT_RELR without the GLIBC_ABI_DT_RELR version need that
# glibc requires ("DT_RELR without GLIBC_ABI_DT_RELR dependency": the program does not
# start), so these few programs are linked by the GNU linker, which writes both; every other
# program keeps the faster linker. The check links and runs a program with the flags, so a
# linker or C library without DT_RELR leaves the programs as they were.
option(RS_RELR "Link the light programs with packed relative relocations where the system runs them" ON)
set(RS_PACKED_RELOCS_FLAGS -fuse-ld=bfd LINKER:-z,pack-relative-relocs)
if(RS_RELR AND NOT DEFINED RS_PACKED_RELOCS)
  include(CheckCXXSourceRuns)
  set(CMAKE_REQUIRED_LINK_OPTIONS ${RS_PACKED_RELOCS_FLAGS})
  check_cxx_source_runs("int v = 1; int* p = &v; int main() { return *p - 1; }" RS_PACKED_RELOCS)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
endif()

# rs_record_link_items(<library>): the library's rs_link_items in the global property
# RS_LINK_ITEMS_<library>.
function(rs_record_link_items name)
  get_target_property(_deps ${name} LINK_LIBRARIES)
  rs_link_items(_items ${_deps})
  set_property(GLOBAL PROPERTY RS_LINK_ITEMS_${name} "${_items}")
endfunction()

# rs_link_items(<out variable> <targets or libraries>...)
# What an installed library needs at link time besides our own libraries: absolute library
# files and -l flags, resolved from imported targets and interface libraries (their own
# interface link libraries in turn), in order and without repeats. Our own rs_* libraries are
# left out (the install rules link their components instead: cmake/RastrumInstall.cmake).
function(rs_link_items out)
  set(_items "")
  foreach(_item ${ARGN})
    if(_item MATCHES "^rs_" AND TARGET ${_item})
      get_target_property(_type ${_item} TYPE)
      if(_type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(_deps ${_item} INTERFACE_LINK_LIBRARIES)
        if(_deps)
          rs_link_items(_sub ${_deps})
          list(APPEND _items ${_sub})
        endif()
      endif()
    elseif(_item STREQUAL "Threads::Threads")
      list(APPEND _items -pthread)
    elseif(TARGET ${_item})
      get_target_property(_type ${_item} TYPE)
      get_target_property(_imported ${_item} IMPORTED)
      if(_imported AND NOT _type STREQUAL "INTERFACE_LIBRARY")
        set(_loc "")
        foreach(_prop IMPORTED_LOCATION_RELEASE IMPORTED_LOCATION_RELWITHDEBINFO IMPORTED_LOCATION_NOCONFIG
                      IMPORTED_LOCATION)
          get_target_property(_l ${_item} ${_prop})
          if(_l AND NOT _loc)
            set(_loc ${_l})
          endif()
        endforeach()
        if(_loc)
          list(APPEND _items ${_loc})
        endif()
      endif()
      get_target_property(_deps ${_item} INTERFACE_LINK_LIBRARIES)
      if(_deps)
        rs_link_items(_sub ${_deps})
        list(APPEND _items ${_sub})
      endif()
    elseif(_item MATCHES "^\\$<")
      # Generator expressions of imported targets (link-only wrappers) carry nothing new.
    elseif(IS_ABSOLUTE "${_item}" OR _item MATCHES "^-")
      list(APPEND _items ${_item})
    elseif(_item)
      list(APPEND _items -l${_item})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES _items)
  set(${out} "${_items}" PARENT_SCOPE)
endfunction()
