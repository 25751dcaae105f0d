# Warnings and sanitizer flags as interface targets, linked to every target.
# Warnings are errors only where the project's own scripts and CI build
# (PICTAVO_WERROR=ON); a packager's plain build with another compiler or
# optimisation level must not fail on a new warning.
option(PICTAVO_WERROR "Treat compiler warnings as errors" OFF)

add_library(pictavo_warnings INTERFACE)
target_compile_options(pictavo_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
  -Wcast-align -Woverloaded-virtual -Wimplicit-fallthrough
  -Wno-missing-field-initializers)
# GCC 12 reports false -Wrestrict overlaps inside std::string assignments that
# it inlines at -O3 (the Release build type); GCC 13 no longer does. Only that
# diagnostic of only that compiler is turned off.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(pictavo_warnings INTERFACE -Wno-restrict)
endif()
if(PICTAVO_WERROR)
  target_compile_options(pictavo_warnings INTERFACE -Werror)
endif()

add_library(pictavo_options INTERFACE)
if(PICTAVO_SANITIZE)
  target_compile_options(pictavo_options INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(pictavo_options INTERFACE -fsanitize=address,undefined)
endif()
if(PICTAVO_FUZZ)
  target_compile_options(pictavo_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined -g)
  target_link_options(pictavo_options INTERFACE -fsanitize=address,undefined)
endif()
