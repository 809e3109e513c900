# The Qt window: a library with the window pieces (the window tests link it
# too) and the thin `kestrune` program on top.
find_package(Qt6 REQUIRED COMPONENTS Widgets)

add_library(kestrune_window STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/main_window.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/main_window.h
  ${CMAKE_CURRENT_SOURCE_DIR}/file_list_model.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/file_list_model.h
  ${CMAKE_CURRENT_SOURCE_DIR}/file_list_view.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/file_list_view.h
  ${CMAKE_CURRENT_SOURCE_DIR}/outcome_texts.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/outcome_texts.h
  ${CMAKE_CURRENT_SOURCE_DIR}/dialogs.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/dialogs.h)
set_target_properties(kestrune_window PROPERTIES AUTOMOC ON)
target_link_libraries(kestrune_window PUBLIC kestrune_language Qt6::Widgets)

add_executable(kestrune ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
target_link_libraries(kestrune PRIVATE kestrune_window)

# The program looks for its language files in `lang` beside itself: link the
# source folder there, so a built program runs in place with the current files.
file(CREATE_LINK ${PROJECT_SOURCE_DIR}/lang ${CMAKE_CURRENT_BINARY_DIR}/lang SYMBOLIC)

include(GNUInstallDirs)
install(TARGETS kestrune RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/lang/ DESTINATION ${CMAKE_INSTALL_DATADIR}/kestrune/lang
        FILES_MATCHING PATTERN "*.lng")
