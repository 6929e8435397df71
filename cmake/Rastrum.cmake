# Shared build settings and helpers of the Rastrum libraries.

set(RS_WARNINGS -Wall -Wextra -Wno-unused-parameter)
# g++ 12 reports -Wrestrict false positives inside std::string when optimising
# ("literal" + string, insert at 0); the known compiler fault, not our code.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND RS_WARNINGS -Wno-restrict)
endif()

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

# rs_add_library(<name> [DEPS <targets>...] [PRIVATE_DEPS <targets>...])
# One static library per folder: every .cpp of the calling folder belongs to it.
# The folder itself is the include root of its headers (#include "rsdefs.h").
function(rs_add_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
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
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} Threads::Threads PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()
