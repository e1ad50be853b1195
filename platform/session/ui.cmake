# varnik_session_ui: the session's Qt user interface (login dialog, notices
# on the UI thread, error reports, user settings, tab control). Uses the
# connection library beside it and Qt Widgets; nothing of the editor.
set(_session_dir ${CMAKE_CURRENT_LIST_DIR})

add_library(varnik_session_ui STATIC
  ${_session_dir}/include/session/CErrorHandler.h
  ${_session_dir}/include/session/CLogin.h
  ${_session_dir}/include/session/CNotificationHandler.h
  ${_session_dir}/include/session/CWndTabCtrl.h
  ${_session_dir}/include/session/UserSettings.h
  ${_session_dir}/ui/CErrorHandler.cpp
  ${_session_dir}/ui/CLogin.cpp
  ${_session_dir}/ui/CLoginDialog.cpp
  ${_session_dir}/ui/CLoginDialog.h
  ${_session_dir}/ui/CNotificationHandler.cpp
  ${_session_dir}/ui/CWndTabCtrl.cpp
  ${_session_dir}/ui/LoginSettings.cpp
  ${_session_dir}/ui/LoginSettings.h
  ${_session_dir}/ui/UserSettings.cpp
)
set_target_properties(varnik_session_ui PROPERTIES AUTOMOC ON)
target_include_directories(varnik_session_ui
  PUBLIC ${_session_dir}/include
  PRIVATE ${_session_dir}/ui)
target_link_libraries(varnik_session_ui PUBLIC varnik_connection Qt6::Widgets)

add_subdirectory(${_session_dir}/tests/ui ${CMAKE_CURRENT_BINARY_DIR}/tests/ui)
