# Tests of the rendering layer (they need a display: Xvfb, or Wine on Xvfb).
set(RENDER_TEST_SOURCES
  tests/render/RenderTestSupport.cpp
  tests/render/GLDeviceTest.cpp
  tests/render/TextureTest.cpp
  tests/render/FontTest.cpp
)
set(RENDER_TEST_WIN32_SOURCES
  tests/render/TestWindow_win32.cpp
)
set(RENDER_TEST_X11_SOURCES
  tests/render/TestWindow_x11.cpp
)
