// Construction and reset of a Song; the defaults themselves live in the record definitions.
#include "generator/song.h"

#include <utility>

namespace mpc {

void resetSong(Song& song) {
    Song fresh;
    song = std::move(fresh);  // the moved-from lists and texts of the old content are released
}

}  // namespace mpc
