# Tests of the editor's window, menus and (Linux) message dialog on real
# windows: Xvfb, or Wine on Xvfb. Paths are relative to the project root.
set(UI_WINDOW_TEST_SOURCES
  tests/ui/WinwrapperTest.cpp
  tests/ui/MenuLabelTest.cpp
)
set(UI_WINDOW_TEST_WIN32_SOURCES
  tests/ui/WindowTestSupport_win32.cpp
)
set(UI_WINDOW_TEST_X11_SOURCES
  tests/ui/WindowTestSupport_x11.cpp
  tests/ui/WinwrapperTest_x11.cpp
  tests/ui/MessageDialogTest_x11.cpp
)
# Real input on Linux comes through XTest.
set(UI_WINDOW_TEST_X11_LIBRARIES Xtst X11 OpenGL::GLX OpenGL::GL)
# Real windows and input alone, for the editor's end-to-end test.
set(UI_WINDOW_TEST_WIN32_SUPPORT tests/ui/WindowTestSupport_win32.cpp)
set(UI_WINDOW_TEST_X11_SUPPORT tests/ui/WindowTestSupport_x11.cpp)
