# The environment picker, the weather report and their tables on a headless
# engine with the sky. Included from tests/game/CMakeLists.txt; the game's
# sources are compiled in directly, as for the other game tests.
set(_game_environment_sources
  ${PROJECT_SOURCE_DIR}/src/game/environment/day_season_weather_system.cpp
  ${PROJECT_SOURCE_DIR}/src/game/environment/environment_demo.cpp
  ${PROJECT_SOURCE_DIR}/src/game/environment/environment_tables.cpp
  ${PROJECT_SOURCE_DIR}/src/game/environment/interstitial_gate.cpp
  ${PROJECT_SOURCE_DIR}/src/game/environment/weather_report.cpp
  ${PROJECT_SOURCE_DIR}/src/game/audio/audio_controller.cpp
  ${PROJECT_SOURCE_DIR}/src/game/ads/ads_manager.cpp
  ${PROJECT_SOURCE_DIR}/src/game/ads/banner_ad.cpp
  ${PROJECT_SOURCE_DIR}/src/game/ads/privacy_handler.cpp)

tr_test(game_environment_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/environment_tables_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/environment_picker_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/environment_report_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/environment_scene_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/environment_ads_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/environment_fixture.h
          ${_game_environment_sources}
  LIBS tr_core tr_input tr_ui tr_prefs tr_audio tr_device tr_sky tr_ads tr_graphics tr_render tr_window)

# The demo scene through the game executable, driven by a script.
if(TARGET tumbleridge)
  add_test(NAME game_script_environment_demo
    COMMAND ${CMAKE_COMMAND} -DGAME=$<TARGET_FILE:tumbleridge> -DSCRIPT=${CMAKE_CURRENT_LIST_DIR}/environment_demo_script.txt
            -DDATA=${CMAKE_CURRENT_BINARY_DIR}/script-data/environment_demo -DSCENE=Environment
            -P ${CMAKE_CURRENT_LIST_DIR}/run_script.cmake)
  set_tests_properties(game_script_environment_demo PROPERTIES TIMEOUT 120
    ENVIRONMENT "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy")
endif()
