// The layer-movie commands: start a movie in a layer (73), stop it (74), and the movie query
// (75), which also answers for the system movie.
#pragma once

namespace qn {

int startLayerMovieCommand();
int stopLayerMovieCommand();
int readMovieCommand();
void bindLayerMovieCommands();

}  // namespace qn
