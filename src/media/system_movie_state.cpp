#include "media/system_movie_state.h"

namespace qn {

SystemMovieState systemMovie;

}  // namespace qn
