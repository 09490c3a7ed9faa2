# The rendering layer: portable sources and each system's half. The PNG
# decoder and Image come from render/PngSources.cmake as PNG_SOURCES.
include(${CMAKE_CURRENT_LIST_DIR}/PngSources.cmake OPTIONAL)
set(RENDER_SOURCES
  ${PNG_SOURCES}
  render/Exception.cpp
  render/Quad.cpp
  render/Shader.cpp
  render/Texture.cpp
  render/GLDevice.cpp
  render/GLTexture.cpp
  render/Font.cpp
  platform/DebugOutput.cpp
)
set(RENDER_WIN32_SOURCES
  render/GLDevice_win32.cpp
  platform/DebugOutput_win32.cpp
  platform/FontSmoothing_win32.cpp
)
set(RENDER_X11_SOURCES
  render/GLDevice_x11.cpp
  platform/DebugOutput_linux.cpp
  platform/FontSmoothing_x11.cpp
)
