# The environment picker, the weather report and their tables on a headless
# engine with the sky. Included from tests/game/CMakeLists.txt.
tr_test(game_environment_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/environment_tables_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/environment_picker_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/environment_report_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/environment_scene_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/environment_ads_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/environment_fixture.h
  LIBS game_environment)

# The demo scene through the game executable, driven by a script.
if(TARGET tumbleridge)
  add_test(NAME game_script_environment_demo
    COMMAND ${CMAKE_COMMAND} -DGAME=$<TARGET_FILE:tumbleridge> -DSCRIPT=${CMAKE_CURRENT_LIST_DIR}/environment_demo_script.txt
            -DDATA=${CMAKE_CURRENT_BINARY_DIR}/script-data/environment_demo -DSCENE=Environment
            -P ${CMAKE_CURRENT_LIST_DIR}/run_script.cmake)
  set_tests_properties(game_script_environment_demo PROPERTIES TIMEOUT 120
    ENVIRONMENT "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy")
endif()
