// Job setup: the road from the main screen's play button through the trailer,
// start and destination panels into the drive. Its operations (OnNextClick,
// SelectTrailer, SelectTrailerAndGo, SelectLocation, LocationSelected,
// SelectDestination, DestinationSelected, LetsPlay, BackToMain and the routine
// GoingInPlayModeCo) belong in this file and in the job-setup sections of the
// header and of the reflection declaration. Until they land, start-up and
// BackFrom ("Trailers", "Location", "Destination") already switch the panels
// and model holders declared there.
#include "game/menu/gameplay_ui_controller.h"
