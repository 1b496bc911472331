// The portable whole power by squaring (the exponentials and the tangent are inline in the
// header). Only multiplications: IEEE arithmetic gives every target the same result.
#include "engine/portable_math.h"

namespace mpc {

float portablePowInt(float base, int n) {
    double result = 1.0;
    double square = static_cast<double>(base);
    for (; n > 0; n >>= 1) {
        if (n & 1) result *= square;
        square *= square;
    }
    return static_cast<float>(result);
}

}  // namespace mpc
