# The editor's window, popup menus and (Linux) message dialog: portable
# sources and each system's half. Paths are relative to the project root.
set(UI_WINDOW_SOURCES
  ui/Winwrapper.cpp
  ui/WinMenu.cpp
)
set(UI_WINDOW_WIN32_SOURCES
  ui/Winwrapper_win32.cpp
  ui/WinMenu_win32.cpp
)
set(UI_WINDOW_X11_SOURCES
  ui/Winwrapper_x11.cpp
  ui/WinMenu_x11.cpp
  ui/MessageDialog_x11.cpp
  ui/X11Support_x11.cpp
)
# Libraries the window halves need beyond the rendering layer's.
set(UI_WINDOW_WIN32_LIBRARIES comctl32 user32 gdi32)
set(UI_WINDOW_X11_LIBRARIES X11::X11)
