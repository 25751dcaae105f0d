# The desktop program: every src/*/ui/*.cpp forms the static library
# pictavo_gui (Qt 6 Widgets), and src/app/ui/main.cpp the executable pictavo.
# With PICTAVO_GUI off only the Qt-free core, the CLI and their tests build.
if(NOT PICTAVO_GUI)
  return()
endif()

find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
# The template editor's text control (Debian: libqscintilla2-qt6-dev).
find_path(QSCINTILLA_INCLUDE_DIR Qsci/qsciscintilla.h PATH_SUFFIXES qt6 x86_64-linux-gnu/qt6
          REQUIRED)
find_library(QSCINTILLA_LIBRARY NAMES qscintilla2_qt6 REQUIRED)

file(GLOB gui_srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/*/ui/*.cpp)
list(FILTER gui_srcs EXCLUDE REGEX "/app/ui/main\\.cpp$")
add_library(pictavo_gui STATIC ${gui_srcs})
set_target_properties(pictavo_gui PROPERTIES AUTOMOC ON)
target_include_directories(pictavo_gui PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_include_directories(pictavo_gui SYSTEM PUBLIC ${QSCINTILLA_INCLUDE_DIR})
target_link_libraries(pictavo_gui PUBLIC pictavo_core Qt6::Widgets ${QSCINTILLA_LIBRARY}
                      PRIVATE pictavo_warnings)
target_compile_definitions(pictavo_gui PRIVATE PICTAVO_VERSION="${PROJECT_VERSION}")

add_executable(pictavo ${PROJECT_SOURCE_DIR}/src/app/ui/main.cpp)
set_target_properties(pictavo PROPERTIES AUTOMOC ON RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
target_link_libraries(pictavo PRIVATE pictavo_gui pictavo_warnings)
target_compile_definitions(pictavo PRIVATE PICTAVO_VERSION="${PROJECT_VERSION}")
