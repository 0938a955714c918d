#include "model/MainObjectServices.h"

#include <atomic>

namespace tessaly {

namespace {
std::atomic<MainObjectServices*> g_mainObject{nullptr};
}

MainObjectServices* MainObjectServices::mainObject() { return g_mainObject.load(); }

void MainObjectServices::setMainObject(MainObjectServices* object) { g_mainObject.store(object); }

}  // namespace tessaly
