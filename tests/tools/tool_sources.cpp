// The generator's sources under test, compiled into the test program (the generator
// itself is a separate executable with its own main).
#include "font_sheet.cpp"
#include "images.cpp"
#include "lwob_writer.cpp"
#include "lwsc_writer.cpp"
#include "meshes.cpp"
#include "motion_paths.cpp"
#include "mp3_encoder.cpp"
#include "output.cpp"
#include "show_pictures.cpp"
#include "show_scenes.cpp"
#include "synth.cpp"
