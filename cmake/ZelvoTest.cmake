# zelvo_add_test(NAME tst_x LABEL link SOURCES a.cpp LIBS zelvo_editor [TIMEOUT s] [ENV A=b ...])
# One Qt Test executable per unit or road; GUI tests run on the offscreen platform,
# whose one screen has a desktop's size (1600 x 1000), so that the main window,
# the panel and the description window stand side by side on it as they do on
# a desktop (the platform's own screen is 800 x 800).
function(zelvo_add_test)
  cmake_parse_arguments(T "" "NAME;LABEL;TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  qt_add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE Qt6::Test zelvo_test_support ${T_LIBS} zelvo_options)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES
      LABELS "${T_LABEL}"
      TIMEOUT ${T_TIMEOUT}
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen:configfile=${CMAKE_SOURCE_DIR}/tests/support/offscreen-desktop.json;QTWEBENGINE_DISABLE_SANDBOX=1;QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox --disable-gpu;ZELVO_SOURCE_DIR=${CMAKE_SOURCE_DIR};ZELVO_BIN_DIR=${CMAKE_BINARY_DIR}/bin;${T_ENV}")
endfunction()
