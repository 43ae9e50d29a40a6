# Common compile settings for every target of the project.
function(tr_settings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-unused-parameter)
  if(TR_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(TR_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
  if(TR_FUZZ)
    # Coverage for libFuzzer in every library; the fuzz binaries add its main.
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
endfunction()

# tr_library(name SOURCES ... [LIBS ...]): a static library under src/.
function(tr_library name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${A_LIBS})
  tr_settings(${name})
endfunction()

# tr_test(name SOURCES ... [LIBS ...]): a GoogleTest executable registered with CTest.
function(tr_test name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE TR_CONTENT_DIR="${TR_CONTENT_DIR}" TR_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  tr_settings(${name})
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 ENVIRONMENT "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy")
endfunction()

# tr_bench(name SOURCES ... [LIBS ...]): a Google Benchmark executable.
function(tr_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/bench)
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark)
  target_compile_definitions(${name} PRIVATE TR_CONTENT_DIR="${TR_CONTENT_DIR}" TR_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  tr_settings(${name})
endfunction()

# Adds every immediate subfolder of the current source folder that has a CMakeLists.txt.
# Modules are self-contained folders, so a new one needs no edit elsewhere.
macro(tr_add_subfolders)
  file(GLOB _tr_children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _tr_children)
  foreach(_tr_child ${_tr_children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${_tr_child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_tr_child}/CMakeLists.txt)
      add_subdirectory(${_tr_child})
    endif()
  endforeach()
endmacro()

# tr_engine_module(name SOURCES ... [LIBS ...]): an engine module under src/engine/.
# Modules are OBJECT libraries because components register themselves from
# static initialisers, which a static archive would drop. An executable links
# either the modules it needs directly (their objects come with them, but not
# those of modules they depend on) or tr_engine_all, never both.
function(tr_engine_module name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} OBJECT ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${A_LIBS})
  target_compile_definitions(${name} PRIVATE TR_CONTENT_DIR="${TR_CONTENT_DIR}")
  tr_settings(${name})
  set_property(GLOBAL APPEND PROPERTY TR_ENGINE_MODULES ${name})
endfunction()

# tr_game_module(<subsystem> [DEPS <subsystem>...]): the game library
# game_<subsystem> made of every .cpp in src/game/<subsystem> (globbed, so a
# new file needs no CMake edit). Its objects are compiled once, in the OBJECT
# library game_<subsystem>_objects (components register themselves from static
# initialisers, which a static archive would drop); game_<subsystem> is the
# target to link: it carries those objects, the objects of the game libraries
# named in DEPS and every engine module (tr_engine_all). Link game libraries
# or tr_game_all, and no engine module beside them.
function(tr_game_module subsystem)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  set(dir ${PROJECT_SOURCE_DIR}/src/game/${subsystem})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  add_library(game_${subsystem} INTERFACE)
  target_link_libraries(game_${subsystem} INTERFACE tr_engine_all)
  if(sources)
    add_library(game_${subsystem}_objects OBJECT ${sources})
    target_include_directories(game_${subsystem}_objects PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(game_${subsystem}_objects PUBLIC tr_engine_usage)
    tr_settings(game_${subsystem}_objects)
    target_sources(game_${subsystem} INTERFACE $<TARGET_OBJECTS:game_${subsystem}_objects>)
  endif()
  foreach(dep ${A_DEPS})
    target_link_libraries(game_${subsystem} INTERFACE game_${dep})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY TR_GAME_MODULES game_${subsystem})
endfunction()
