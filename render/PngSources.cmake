# The PNG decoder and Image (portable; Image needs the platform layer's resources).
set(PNG_SOURCES
  render/Png.cpp
  render/Image.cpp
)
