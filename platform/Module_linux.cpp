#include "platform/Module.h"

// Resources are linked into the object and windows are tracked by the editor
// itself, so Linux needs no handle; it is kept for callers that pass it on.
namespace {
void* storedModule = nullptr;
}

void Platform::setModuleHandle(void* module) { storedModule = module; }
void* Platform::moduleHandle() { return storedModule; }
