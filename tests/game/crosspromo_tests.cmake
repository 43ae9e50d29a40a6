# House ads against a local HTTP server on loopback (cpp-httplib). Included
# from tests/game/CMakeLists.txt. The menu cases need the whole game.
tr_test(game_crosspromo_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/crosspromo_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/crosspromo_menu_test.cpp
  LIBS tr_game_all tr_test_http)
target_include_directories(game_crosspromo_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/web)
