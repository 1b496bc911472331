// The genre programs' values.
#include "instrument/programs.h"

namespace mpc {

// Builds each program by filling a list as long as the table with defaults and then overwriting
// the genre entry, so the genre has to be written last.
std::vector<Program> genrePrograms() {
    std::vector<Program> list;
    for (std::int32_t p = 0; p < programCount; ++p) {
        std::vector<float> values(static_cast<std::size_t>(parameterTotal));
        for (std::int32_t i = 0; i < parameterTotal; ++i)
            values[static_cast<std::size_t>(i)] = paramDefault(i);
        values[static_cast<std::size_t>(paramGenre)] = static_cast<float>(programGenre(p));
        list.push_back(Program{programName(p), std::move(values)});
    }
    return list;
}

}  // namespace mpc
