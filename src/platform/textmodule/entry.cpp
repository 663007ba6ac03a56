// The entry point of the text-recognition module: the one symbol the agent looks up in it.
#include "platform/tesseract/tesseract_recognizer.h"

extern "C" __attribute__((visibility("default"))) kemu::platform::TextRecognizer*
kemu_make_text_recognizer() {
  return kemu::platform::makeTesseractRecognizer().release();
}
