// The choice between the baseline and the NEON build of the lane kernels (engine/lane_dispatch.h).
#include "engine/lane_dispatch.h"

#if defined(VELDMOOR_LANES_DISPATCH)
#include <asm/hwcap.h>
#include <sys/auxv.h>

#include <cstdlib>
#include <cstring>

namespace mpc {
namespace {

bool chooseNeonLanes() {
    const char* choice = std::getenv("VELDMOOR_LANES");
    if (choice != nullptr && std::strcmp(choice, "scalar") == 0) return false;
    return (getauxval(AT_HWCAP) & HWCAP_NEON) != 0;
}

}  // namespace

const bool neonLanes = chooseNeonLanes();

}  // namespace mpc
#endif
